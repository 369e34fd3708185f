// The worker search objects that search beside the main one, sharing the transposition table:
// what the main thread's search asks of them while it runs (control/think.cpp). The thread
// pool (control/threads.h) makes them, runs their threads and ends them.
#pragma once
#include <cstdint>
#include <memory>

#include "search/limits.h"

struct Search;

struct Workers {
    uint32_t count = 0;
    std::unique_ptr<std::unique_ptr<Search>[]> objects;

    Search& operator[](uint32_t k) const { return *objects[k]; }

    // Hands the main object's search to every worker (its limits, clock, mode, skill level
    // and root moves) and wakes them. A worker still in an earlier search is waited for.
    void start(const SearchLimits& limits, const Search& main);
    // Every worker ends its search at its next node.
    void stop();
    // Returns once no worker searches; what their searches did is then visible to the caller.
    void waitUntilIdle() const;
    uint64_t nodes() const;
    uint64_t tbHits() const;
};

// Returns once the object's thread has no search requested or running.
void waitForIdle(Search& object);
