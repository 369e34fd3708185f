// Time control: the millisecond tick, the clock budget of a go command, and the two stop tests
// (inside the search at every node, and between iterations).
#include "control/timeman.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

uint32_t getTickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return uint32_t(uint64_t(ms));  // wraps modulo 2^32; callers subtract in 32 bits
}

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

// Only a Search object is ever built on a SearchCore, so the core's stop test is this one.
bool SearchCore::checkStop() { return static_cast<Search&>(*this).checkStop(); }

bool Search::checkStop() {
    constexpr auto r = std::memory_order_relaxed;
    if (stopping()) return true;
    if (abortSearch.load(r)) {
        raiseFlags(StopByLimit);
        return true;
    }
    // A stop that comes during the main thread's first iteration waits for its end, so that
    // the answer is a searched move, but only so long: at the weak skill levels that iteration
    // searches full width to the ply limit and may take seconds.
    if (holdStops && (flags.load(r) & StopBits) &&
        getTickCount() - searchStart.load(r) >= FirstIterationHoldMs) {
        holdStops = false;
        return true;
    }
    // An Elo level's budget ends its search in every mode, infinite and ponder included.
    if (levelNodeLimit != 0 && nodes.load(r) >= levelNodeLimit) raiseFlags(StopByLimit);
    const bool infinite = openEnded();
    const uint32_t depthLimit = limits.depthLimit;
    const uint32_t nodeLimit = limits.nodeLimit;
    if (!infinite && depthLimit == 0 && nodeLimit != 0) {
        // A node-limited search never reads the clock.
        if (nodes.load(r) >= nodeLimit) raiseFlags(StopByLimit);
        return stopping();
    }
    checkCounter = (checkCounter + 1) % 1024;
    if (checkCounter != 0) return stopping();

    uint32_t elapsed = getTickCount() - searchStart.load(r);
    // At full strength the clock never interrupts the first iteration: it is tiny, and
    // finishing it means the answer is a searched move even with a budget of 0 ms. At the
    // weak skill levels that iteration searches full width to the ply limit and has no size
    // to speak of, so the clock ends it too; the answer is then the best root move searched
    // so far (think).
    const bool firstIterationBounded = skillLevel.load(r) > 10;
    if ((flags.load(r) & LimitedSearch) && !infinite && depthLimit == 0 && nodeLimit == 0 &&
        (rootDepth > 1 || !firstIterationBounded) && elapsed >= limits.hardLimit) {
        raiseFlags(StopByLimit);
        holdStops = false;
    }
    return stopping();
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
