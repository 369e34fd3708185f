// Time control: the clock budget of a go command, and the stop test between iterations (the
// one at every node is the search core's, search/core.cpp).
#include "control/timeman.h"

#include <algorithm>
#include <cstdint>

void computeTimeBudget(SearchLimits& limits) {
    if (limits.moveTime != 0) {
        limits.hardLimit = limits.softLimit = limits.moveTime;
        return;
    }
    // Keep a safety margin for the transmission of the move.
    const bool margined = limits.myTime > 200;
    if (margined) limits.myTime -= 100;
    // When ahead on the clock, spend a tenth of the lead on top.
    uint32_t bonus = limits.myTime > limits.oppTime ? (limits.myTime - limits.oppTime) / 10 : 0;

    // The increment is credited only after the move, so the hard limit must fit in the time
    // on the clock now. The increment-heavy terms can exceed it when the clock runs low
    // (say 400 ms left with a 1 s increment); a known clock caps them. A clock too short to
    // have had the margin taken off may be spent only by half. A clock of 0 means the go
    // command gave none, and then the increment alone sets the budget.
    const uint32_t clockCap = margined ? limits.myTime : limits.myTime / 2;
    auto fitClock = [&](uint32_t hard) {
        return limits.myTime != 0 ? std::min(hard, clockCap) : hard;
    };
    if (limits.movesToGo != 0) {
        uint32_t x = limits.increment / 2 + limits.myTime / limits.movesToGo + bonus;
        if (limits.movesToGo == 1) {
            limits.hardLimit = fitClock(x / 2);
        } else {
            // Saturated: with a huge clock the product leaves the 32-bit range.
            x = uint32_t(std::min(double(x) * 1.5, double(UINT32_MAX)));
            limits.hardLimit = std::min(clockCap, x);
        }
        limits.softLimit = limits.hardLimit / 2;
    } else {
        limits.hardLimit = fitClock(limits.increment / 2 + bonus + limits.myTime / 10);
        limits.softLimit = limits.hardLimit / 4;
    }
}

bool iterationLimitReached(Search& search) {
    constexpr auto r = std::memory_order_relaxed;
    const SearchLimits& limits = search.limits;
    if (search.openEnded()) return false;
    uint32_t elapsed = getTickCount() - search.searchStart.load(r);
    uint32_t depthLimit = limits.depthLimit;
    bool stop = false;
    if (depthLimit == 0 && limits.nodeLimit == 0 && elapsed >= limits.softLimit)
        stop = true;
    else if (depthLimit != 0 && uint32_t(search.rootDepth) >= depthLimit)
        stop = true;
    if (stop) search.raiseFlags(StopByLimit);
    return stop;
}
