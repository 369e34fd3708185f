// Search limits from the go command and the clock budget derived from them (search control
// fills them in, control/timeman.h). A search object holds one such record, written only while
// its thread is idle; a ponderhit changes the search's mode bits, not the record. The node
// stop test that reads them is the search core's (SearchCore::checkStop).
#pragma once
#include <cstdint>

struct SearchLimits {
    uint32_t softLimit = 1000;  // no new iteration after this many ms
    uint32_t hardLimit = 1000;  // the running iteration stops after this many ms
    bool infinite = false;
    uint32_t moveTime = 0;
    uint32_t increment = 0;
    uint32_t movesToGo = 0;
    uint32_t depthLimit = 0;
    uint32_t nodeLimit = 0;
    uint32_t myTime = 0;
    uint32_t oppTime = 0;
    uint32_t mate = 0;  // go mate N: a proven mate in N moves or fewer ends the search

    // A search for a mate with nothing else to end it runs, like an infinite one, until it
    // finds the mate or is stopped.
    bool runsUntilStopped() const {
        return infinite || (mate != 0 && moveTime == 0 && myTime == 0 && increment == 0 &&
                            depthLimit == 0 && nodeLimit == 0);
    }
};

// A 32-bit millisecond tick from a steady clock; differences are taken modulo 2^32.
uint32_t getTickCount();
