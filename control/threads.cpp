// The thread loop every search thread runs, and the main object's thread pool.
#include "control/threads.h"

#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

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
    {
        std::lock_guard<std::mutex> lock(object.mutex);
        object.exitRequest.store(true, Relaxed);
    }
    object.wakeCondition.notify_one();
    thread.join();
}

}  // namespace

void threadLoop(Search* search) {
    std::unique_lock<std::mutex> lock(search->mutex);
    for (;;) {
        search->wakeCondition.wait(lock, [search] {
            return search->searchRequest.load(Relaxed) || search->exitRequest.load(Relaxed);
        });
        if (search->exitRequest.load(Relaxed)) return;
        search->rootDepth = search->requestedDepth;
        search->think(search->limits, search->requestedDepth, search->ponderRequest);
        search->searchRequest.store(false, Relaxed);
        search->idleCondition.notify_all();
    }
}

ThreadPool::~ThreadPool() { endThreads(); }

void ThreadPool::start(const SearchLimits& limits, bool ponder) {
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.isMain = true;
        owner.limits = limits;
        owner.requestedDepth = 1;
        owner.searchRequest.store(true, Relaxed);
        owner.ponderRequest = ponder;
        owner.flags.store(0);  // the search sets its mode bits when it begins
        std::lock_guard<std::mutex> begin(owner.beginMutex);
        owner.searchBegun = false;
    }
    owner.wakeCondition.notify_one();
    // The command loop has started the thread already; a search object driven without it
    // (the tests, the fuzz targets) gets its thread here.
    if (!ownerThread.joinable()) ownerThread = std::thread(threadLoop, &owner);

    // Do not return before the search has begun: a stop or ponderhit that came before its
    // start would be overwritten by it and lost.
    std::unique_lock<std::mutex> begin(owner.beginMutex);
    owner.beginCondition.wait(begin, [this] { return owner.searchBegun; });
}

bool ThreadPool::startOwnerThread() {
    if (ownerThread.joinable()) return true;
    try {
        ownerThread = std::thread(threadLoop, &owner);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ThreadPool::stop() {
    if (!owner.searchRequest.load()) return;
    workers.stop();
    owner.raiseFlags(StopRequested);
}

void ThreadPool::waitUntilIdle() {
    // The main search ends only after the workers' searches, but a worker woken by it may not
    // have taken its mutex yet: wait for each of them too.
    waitForIdle(owner);
    workers.waitUntilIdle();
}

void ThreadPool::clearTables() {
    owner.clearOrderingTables();
    for (uint32_t k = 0; k < workers.count; ++k)
        workers[k].clearOrderingTables();
}

void ThreadPool::ponderHit() {
    owner.searchStart.store(getTickCount(), Relaxed);
    owner.pondering.store(false);
    owner.flags.store(owner.limits.runsUntilStopped() ? InfiniteSearch : LimitedSearch);
    // A ponder search that has already finished waits for this; let it answer now.
    if (owner.waitingForStop.load()) owner.raiseFlags(StopRequested);
}

FenResult ThreadPool::setFen(const std::string& fen, bool chess960) {
    for (uint32_t k = 0; k < workers.count; ++k)
        workers[k].position.setFen(fen, chess960);
    return owner.position.setFen(fen, chess960);
}

void ThreadPool::setStart(bool chess960) {
    for (uint32_t k = 0; k < workers.count; ++k)
        workers[k].position.setStart(chess960);
    owner.position.setStart(chess960);
}

void ThreadPool::playMove(Move move) {
    // A very long game would run the undo stack out of room; only the recent records can
    // matter for repetitions (a capture or pawn move every 100 plies at the latest).
    for (uint32_t k = 0; k < workers.count; ++k) {
        Position& pos = workers[k].position;
        if (pos.undoCount >= HISTORY_LIMIT) pos.trimHistory(HISTORY_KEEP);
        pos.makeMove(move);
    }
    if (owner.position.undoCount >= HISTORY_LIMIT) owner.position.trimHistory(HISTORY_KEEP);
    owner.position.makeMove(move);
}

bool ThreadPool::resize(uint32_t n) {
    if (n == workers.count) return true;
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
            copyGame(fresh[k]->position, owner.position);
        }
        for (; started < n; ++started)
            threads[started] = std::thread(threadLoop, fresh[started].get());
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    if (started < n) {
        for (uint32_t k = 0; k < started; ++k)
            endThread(*fresh[k], threads[k]);
        return false;
    }
    endWorkerThreads();
    workers.count = n;
    workerThreads = std::move(threads);
    workers.objects = std::move(fresh);
    return true;
}

void ThreadPool::endWorkerThreads() {
    for (uint32_t k = 0; k < workers.count; ++k)
        if (workerThreads && workerThreads[k].joinable()) endThread(workers[k], workerThreads[k]);
}

void ThreadPool::endThreads() {
    // The engine never destroys the main object while its search thread exists; should one
    // exist all the same (a test, an embedding program), end it the way workers are ended
    // rather than leave it running on a dead object. It goes first: a search of its own
    // would still wake and wait for the workers.
    if (ownerThread.joinable()) {
        owner.raiseFlags(StopRequested);
        endThread(owner, ownerThread);
    }
    endWorkerThreads();
}
