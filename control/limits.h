// Search limits from the go command and the clock budget derived from them.
#pragma once
#include <atomic>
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
};

void computeTimeBudget(SearchLimits& limits);

// A 32-bit millisecond tick from a steady clock; differences are taken modulo 2^32.
uint32_t getTickCount();

// The limits in force on a search object. The command loop rewrites them at ponderhit while
// the search reads them, so every field is a whole atomic value (relaxed order suffices).
struct SharedLimits {
    std::atomic<uint32_t> softLimit{1000};
    std::atomic<uint32_t> hardLimit{1000};
    std::atomic<bool> infinite{false};
    std::atomic<uint32_t> moveTime{0};
    std::atomic<uint32_t> increment{0};
    std::atomic<uint32_t> movesToGo{0};
    std::atomic<uint32_t> depthLimit{0};
    std::atomic<uint32_t> nodeLimit{0};
    std::atomic<uint32_t> myTime{0};
    std::atomic<uint32_t> oppTime{0};

    void set(const SearchLimits& l);
    SearchLimits get() const;
};
