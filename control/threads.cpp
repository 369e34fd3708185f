// The thread loop every search thread runs, and the main object's worker pool.
#include <cstring>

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

void Search::setWorkerCount(uint32_t n) {
    if (n == workerCount) return;
    stopWorkers();
    workerCount = n;
    workerThreads = std::make_unique<std::thread[]>(n);
    workers = std::make_unique<std::unique_ptr<Search>[]>(n);
    for (uint32_t k = 0; k < n; ++k) {
        workers[k] = std::make_unique<Search>();
        copyGame(workers[k]->position, position);
    }
    for (uint32_t k = 0; k < n; ++k) workerThreads[k] = std::thread(threadLoop, workers[k].get());
}

void Search::stopWorkers() {
    for (uint32_t k = 0; k < workerCount; ++k) {
        if (!workerThreads || !workerThreads[k].joinable()) continue;
        Search& worker = *workers[k];
        worker.exitRequest.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(worker.mutex);
            worker.searchRequest.store(1, std::memory_order_relaxed);
        }
        worker.wakeCondition.notify_one();
        workerThreads[k].join();
    }
}
