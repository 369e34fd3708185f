// The thread loop every search thread runs, and the main object's worker pool.
#include <cstring>
#include <new>
#include <system_error>

#include "control/search.h"

namespace {

// Gives a new worker the main object's game: the placement, the game state and the undo
// records (so repetitions of the game are seen), but not the pawn table, which stays the
// worker's own. Until the next position command the worker then searches what the main
// object would search, and never a position without kings.
void copyGame(Position& to, const Position& from) {
    std::memcpy(to.pieceBB, from.pieceBB, sizeof to.pieceBB);
    std::memcpy(to.colorBB, from.colorBB, sizeof to.colorBB);
    std::memcpy(to.board, from.board, sizeof to.board);
    to.castling = from.castling;
    std::memcpy(to.pieceCount, from.pieceCount, sizeof to.pieceCount);
    to.ep = from.ep;
    to.fifty = from.fifty;
    to.hash = from.hash;
    to.king[White] = from.king[White];
    to.king[Black] = from.king[Black];
    to.material[White] = from.material[White];
    to.material[Black] = from.material[Black];
    to.pawnHash = from.pawnHash;
    to.ply = from.ply;
    to.psqMid = from.psqMid;
    to.psqEnd = from.psqEnd;
    to.side = from.side;
    to.chess960 = from.chess960;
    to.castle = from.castle;
    to.undoCount = from.undoCount;
    std::memcpy(to.undo, from.undo, sizeof(UndoRecord) * size_t(from.undoCount));
}

// Ends the thread loop of an object: waits for its search (the thread holds the mutex for a
// whole search), wakes it with the exit request and joins it.
void endThread(Search& object, std::thread& thread) {
    object.exitRequest.store(true, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(object.mutex);
        object.searchRequest.store(1, std::memory_order_relaxed);
    }
    object.wakeCondition.notify_one();
    thread.join();
}

}  // namespace

void threadLoop(Search* search) {
    constexpr auto r = std::memory_order_relaxed;
    for (;;) {
        if (search->exitRequest.load(r)) return;
        std::unique_lock<std::mutex> lock(search->mutex);
        search->wakeCondition.wait(lock, [search] { return search->searchRequest.load(r) > 0; });
        if (search->exitRequest.load(r)) return;
        int32_t startDepth = search->searchRequest.load(r);
        search->rootDepth = startDepth;
        SearchLimits given = search->limits.get();
        search->think(given, startDepth, search->ponderRequest);
        search->searchRequest.store(0, r);
    }
}

bool Search::setWorkerCount(uint32_t n) {
    if (n == workerCount) return true;
    // The new workers are made and started before the old ones go, so that a request the
    // system cannot meet (memory for the objects, or threads) leaves the old ones as they
    // were. The engine catches no exceptions but the standard library's reports of an
    // allocation or a thread it could not make (here, when the table is cleared, and for the
    // main search thread).
    std::unique_ptr<std::unique_ptr<Search>[]> fresh;
    std::unique_ptr<std::thread[]> threads;
    uint32_t started = 0;
    try {
        fresh = std::make_unique<std::unique_ptr<Search>[]>(n);
        threads = std::make_unique<std::thread[]>(n);
        for (uint32_t k = 0; k < n; ++k) {
            fresh[k] = std::make_unique<Search>();
            copyGame(fresh[k]->position, position);
        }
        for (; started < n; ++started)
            threads[started] = std::thread(threadLoop, fresh[started].get());
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    if (started < n) {
        for (uint32_t k = 0; k < started; ++k) endThread(*fresh[k], threads[k]);
        return false;
    }
    stopWorkers();
    workerCount = n;
    workerThreads = std::move(threads);
    workers = std::move(fresh);
    return true;
}

void Search::stopWorkers() {
    for (uint32_t k = 0; k < workerCount; ++k)
        if (workerThreads && workerThreads[k].joinable()) endThread(*workers[k], workerThreads[k]);
}
