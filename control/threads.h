// The search threads of a main search object: its own thread, which answers the GUI, and the
// workers that search beside it sharing the transposition table. Nothing else starts, stops,
// waits for, resizes or clears them. The main object and its pool are held together as a
// MainSearch, the pool's one owner.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "board/position.h"
#include "control/search.h"
#include "control/workers.h"
#include "search/limits.h"

// When a game's undo stack grows this long, all but the newest HISTORY_KEEP records are
// dropped before the next move, leaving room for a full-depth search on top of the game.
constexpr int HISTORY_LIMIT = UNDO_CAPACITY - 128 - 8;  // a search reaches 128 plies at most
constexpr int HISTORY_KEEP = 200;

struct ThreadPool {
    explicit ThreadPool(Search& main) : owner(main) {}
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    Search& owner;            // the main object
    std::thread ownerThread;  // the main object's search thread, started by the first start()
    Workers workers;
    std::unique_ptr<std::thread[]> workerThreads;

    Search& worker(uint32_t k) const { return workers[k]; }
    uint32_t threadCount() const { return workers.count + 1; }
    uint64_t workerNodes() const { return workers.nodes(); }
    uint64_t workerTbHits() const { return workers.tbHits(); }

    // Commands, from the command loop. start hands the given limits to the main thread and
    // returns once its search has begun, so that a stop or ponderhit sent right after it is
    // never lost; the main thread wakes the workers after its first iteration.
    void start(const SearchLimits& limits, bool ponder);
    // Starts the main object's thread ahead of the first start(), so that it exists before
    // workers take whatever threads and memory the system has left. False when the system
    // cannot start a thread.
    bool startOwnerThread();
    // Ends a running search: the workers at once, the main thread as a GUI's stop does (it
    // still answers with bestmove). Nothing happens while no search runs.
    void stop();
    // Returns once every search thread is idle; what their searches did is then visible to
    // the caller, who may change positions, tables and workers.
    void waitUntilIdle();
    // Ends a running search (as stop does) and returns once every search thread is idle.
    void stopAndWait() {
        stop();
        waitUntilIdle();
    }
    // False, with the workers left as they were, when the memory or the threads for n workers
    // cannot be had. New workers start from the main object's game.
    bool resize(uint32_t n);
    // ucinewgame: the ordering tables of every search object.
    void clearTables();
    // The ponder search becomes limited by the limits its go gave, and its clock starts now.
    void ponderHit();

    // The game on every search object: a FEN (all of them accept or refuse it alike; the
    // answer is the main object's), the start position, or one more move (older history is
    // dropped first when the undo stack runs short).
    FenResult setFen(const std::string& fen, bool chess960);
    void setStart(bool chess960);
    void playMove(Move move);

    // Ends every thread, the main object's own included; called before the objects go.
    void endThreads();
    void endWorkerThreads();
};

// The loop every search thread runs: sleep until a search is requested, search, tell the
// waiters that it is idle, sleep again.
void threadLoop(Search* search);

// The main search object with its thread pool beside it: what the command loop, the bench
// tool and the tests drive. Its searches wake the pool's workers; a worker has no pool.
struct MainSearch : Search {
    ThreadPool threads{*this};
    uint32_t moveOverhead = 0;  // Move Overhead option: ms taken off our clock per move
    // UCI_Chess960: the next position is read with Chess960 castling. The command loop alone
    // reads and writes it.
    bool chess960 = false;

    MainSearch() { helpers = &threads.workers; }
};
