// Everything one search thread owns: the search core's record (search/core.h) and, on top of
// it, the thread hand-off, the root loop and the answer of the main object.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "control/strength.h"
#include "control/think.h"
#include "search/core.h"

struct Workers;

struct Search : SearchCore {
    int32_t threadIndex = 0;
    // The thread hand-off. The object's thread holds the mutex for a whole search; the
    // command loop (or the main thread, for a worker) writes the limits, the start depth and
    // the request under it and wakes the thread. searchRequest is set from the request until
    // that search has ended, when idleCondition is notified.
    std::mutex mutex;
    std::condition_variable wakeCondition;
    std::condition_variable idleCondition;
    std::atomic<bool> searchRequest{false};
    int32_t requestedDepth = 1;  // the first iteration of the requested search
    bool ponderRequest = false;
    std::atomic<bool> exitRequest{false};
    // Set by the main object's search once its mode bits are written (searchBegun), so that
    // the command loop returns from go only then (ThreadPool::start).
    std::mutex beginMutex;
    std::condition_variable beginCondition;
    bool searchBegun = false;

    // The workers the main object wakes after its first iteration and stops at its end; none
    // on a worker or on a main object without a thread pool.
    Workers* helpers = nullptr;
    Move bestMove = 0;
    int32_t bestScore = 0;  // bestMove's score at the last completed iteration, side to move's view
    std::atomic<bool> waitingForStop{false};
    std::atomic<bool> pondering{false};   // a ponder search until its ponderhit
    int32_t multiPV = 1;                  // MultiPV option: lines the main object reports
    RootLine rootLines[MAX_MULTIPV];      // the lines of the depth being searched
    RootLine reportedLines[MAX_MULTIPV];  // those of the last depth reported, best first
    bool showWDL = false;  // UCI_ShowWDL of the main object: info lines carry "wdl W D L"
    // UCI_LimitStrength and UCI_Elo of the main object, read at every go; the Skill Level
    // option's own value, which skillLevel follows while no Elo level is set.
    bool limitStrength = false;
    int32_t uciElo = DEFAULT_ELO;
    int32_t skillOption = MaxSkillLevel;
    // The random state of the levels' move choice: from the clock, or a fixed seed given
    // by drelva-util. Main object, own thread only.
    uint64_t levelRandom = clockSeed();

    Search();
    ~Search() = default;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    // Search objects live in whole pages of their own (board/pages.h): the tables start at
    // zero without being written and cost memory only where a search writes them; the pages
    // go back to the system with the object. Memory that cannot be had throws bad_alloc.
    static void* operator new(size_t bytes);
    static void operator delete(void* object, size_t bytes);

    void think(const SearchLimits& given, int startDepth, bool ponder);
    void waitForStop();
    // The main object's search has written its mode bits: a stop or ponderhit is safe now.
    void markSearchBegun();
};
