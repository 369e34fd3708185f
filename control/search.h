// Everything one search thread owns: the search core's record (search/core.h) and, on top of
// it, the limits, the thread-control members and the options of the main object.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "control/limits.h"
#include "control/strength.h"
#include "control/think.h"
#include "control/threads.h"
#include "search/core.h"

// Longest time a stop waits for the main thread's first iteration to end (checkStop).
constexpr uint32_t FirstIterationHoldMs = 100;

struct Search : SearchCore {
    uint64_t checkCounter = 1023;
    std::atomic<uint32_t> searchStart{0};
    int32_t threadIndex = 0;
    SearchLimits limits;
    std::mutex mutex;
    ThreadPool threads{*this};  // on the main object: its own thread and the workers
    std::condition_variable wakeCondition;
    std::atomic<int32_t> searchRequest{0};
    Move bestMove = 0;
    int32_t bestScore = 0;  // bestMove's score at the last completed iteration, side to move's view
    std::atomic<bool> abortSearch{false};
    bool ponderRequest = false;
    std::atomic<bool> exitRequest{false};
    std::atomic<bool> waitingForStop{false};
    std::atomic<bool> pondering{false};  // a ponder search until its ponderhit
    int32_t multiPV = 1;                 // MultiPV option: lines the main object reports
    RootLine rootLines[MAX_MULTIPV];     // the lines of the depth being searched
    uint32_t moveOverhead = 0;           // Move Overhead option: ms taken off our clock per move
    // UCI_Chess960 of the main object: the next position is read with Chess960 castling.
    // The command loop alone reads and writes it.
    bool chess960 = false;
    bool showWDL = false;  // UCI_ShowWDL of the main object: info lines carry "wdl W D L"
    // UCI_LimitStrength and UCI_Elo of the main object, read at every go; the Skill Level
    // option's own value, which skillLevel follows while no Elo level is set.
    bool limitStrength = false;
    int32_t uciElo = DEFAULT_ELO;
    int32_t skillOption = 20;
    // The random state of the levels' move choice: from the clock, or a fixed seed given
    // by drelva-util. Main object, own thread only.
    uint64_t levelRandom = clockSeed();
    // The node budget of the running search at an Elo level, 0 when none (checkStop).
    uint64_t levelNodeLimit = 0;

    Search();
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    // Search objects live in whole pages of their own (board/pages.h): the tables start at
    // zero without being written and cost memory only where a search writes them; the pages
    // go back to the system with the object. Memory that cannot be had throws bad_alloc.
    static void* operator new(size_t bytes);
    static void operator delete(void* object, size_t bytes);

    // Whether no limit but a stop ends the search: an infinite go, a ponder search until its
    // ponderhit, and every worker.
    bool openEnded() const {
        return limits.infinite || (flags.load(std::memory_order_relaxed) & InfiniteSearch);
    }

    // Search control. The core's stop test (SearchCore::checkStop) hands over to this one,
    // which knows the limits.
    bool checkStop();
    void think(const SearchLimits& given, int startDepth, bool ponder);
    void waitForStop();
};
