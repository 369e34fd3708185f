// Worker threads: creating and replacing the pool, searching with it, stopping it, and the
// thread loop of the main search thread.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "board/movegen.h"
#include "board/notation.h"
#include "control/timeman.h"
#include "tests/control/capture.h"
#include "tests/support.h"

namespace {

const char* const Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8";

template <typename F>
void waitFor(F predicate) {
    while (!predicate())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void expectIdleWorkers(const MainSearch& s) {
    for (uint32_t k = 0; k < s.threads.workers.count; ++k) {
        EXPECT_TRUE(s.threads.workerThreads[k].joinable()) << k;
        EXPECT_FALSE(s.threads.worker(k).searchRequest.load()) << k;
        EXPECT_FALSE(s.threads.worker(k).isMain);
    }
}

TEST(Workers, CountUpAndDown) {
    auto s = mainSearchOn(Middlegame);
    s->threads.resize(3);
    ASSERT_EQ(s->threads.workers.count, 3u);
    expectIdleWorkers(*s);
    // New workers start from the main object's game.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(s->threads.worker(k).position.key(), s->position.key());
        EXPECT_EQ(s->threads.worker(k).position.king[White], s->position.king[White]);
        EXPECT_EQ(s->threads.worker(k).probeDepth, 0);
    }
    Search* first = &s->threads.worker(0);
    s->threads.resize(3);  // the same count keeps the same workers
    EXPECT_EQ(&s->threads.worker(0), first);

    ASSERT_TRUE(s->position.setFen("8/5pk1/6p1/7p/R6P/6P1/r4PK1/8 w - - 0 40"));
    s->threads.resize(1);
    ASSERT_EQ(s->threads.workers.count, 1u);
    expectIdleWorkers(*s);
    EXPECT_EQ(s->threads.worker(0).position.key(), s->position.key());

    s->threads.resize(0);
    EXPECT_EQ(s->threads.workers.count, 0u);
}

TEST(Workers, GameHistoryCopied) {
    auto s = mainSearchOn("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"})
        ASSERT_TRUE(s->position.makeMove(parseMove(m, s->position)));
    s->threads.resize(2);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(s->threads.worker(k).position.undoCount, 4);
        EXPECT_EQ(s->threads.worker(k).position.repetitions(), 2);  // repetitions still seen
    }
}

TEST(Workers, Chess960RulesCopied) {
    // King d1 and rook h1: the standard squares f1 and g1 are free, so a worker that kept the
    // standard rules would castle from e1.
    auto s = std::make_unique<MainSearch>();
    ASSERT_TRUE(s->position.setFen("r2k4/8/8/8/8/8/8/3K3R w Ha - 0 1", true));
    s->threads.resize(2);
    MoveList mainMoves;
    generateAll(s->position, mainMoves);
    ASSERT_EQ(moveToUci(mainMoves[mainMoves.count - 1]), "d1h1");
    for (uint32_t k = 0; k < 2; ++k) {
        Position& pos = s->threads.worker(k).position;
        EXPECT_TRUE(pos.chess960);
        MoveList list;
        generateAll(pos, list);
        ASSERT_EQ(list.count, mainMoves.count);
        for (uint64_t i = 0; i < list.count; i++)
            EXPECT_EQ(list[i], mainMoves[i]) << i;
        ASSERT_TRUE(pos.makeMove(list[list.count - 1]));
        EXPECT_EQ(pos.king[White], 62);
        EXPECT_EQ(pos.board[61], WhiteRook);
        pos.unmakeMove();
    }
}

TEST(Workers, SearchWithWorkers) {
    ensureTransTable();
    auto s = mainSearchOn(Middlegame);
    s->threads.resize(3);
    OutputCapture out;
    SearchLimits l;
    l.depthLimit = 5;
    computeTimeBudget(l);
    s->think(l, 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 6u) << out.text();
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
    // Every worker has left its search before the answer, and each really searched.
    expectIdleWorkers(*s);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(s->threads.worker(k).threadIndex, int(k + 1));
        EXPECT_GT(s->threads.worker(k).nodes.load(), 0u) << k;
        EXPECT_TRUE(s->threads.worker(k).abortSearch.load());
    }
    // The info lines count the main thread's nodes and whatever the workers have done so far
    // (which may still be nothing on a short search: they start when the scheduler lets them).
    std::string last = lines[4];
    size_t at = last.find(" nodes ");
    ASSERT_NE(at, std::string::npos);
    uint64_t printed = std::stoull(last.substr(at + 7));
    EXPECT_GE(printed, s->nodes.load());
    uint64_t all = s->nodes.load();
    for (uint32_t k = 0; k < 3; ++k)
        all += s->threads.worker(k).nodes.load();
    EXPECT_LE(printed, all);

    // A second search reuses the sleeping workers.
    OutputCapture again;
    s->think(l, 1, false);
    EXPECT_EQ(again.lines().size(), 6u);
    expectIdleWorkers(*s);
}

TEST(Workers, StopEndsAllSearches) {
    ensureTransTable();
    auto s = mainSearchOn(Middlegame);
    s->threads.resize(2);
    OutputCapture out;
    SearchLimits l;
    l.infinite = true;
    std::thread t([&] { s->think(l, 1, false); });
    waitFor([&] { return s->nodes.load() > 20000; });
    s->raiseFlags(StopRequested);
    t.join();
    expectIdleWorkers(*s);
    std::vector<std::string> lines = out.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << out.text();
}

TEST(ThreadPool, MainThreadServesRequests) {
    ensureTransTable();
    auto s = mainSearchOn(Middlegame);
    OutputCapture out;
    SearchLimits l;
    l.depthLimit = 3;
    computeTimeBudget(l);
    for (int round = 0; round < 2; ++round) {
        // What go does: the first start makes the main thread, the second wakes it again.
        s->threads.start(l, false);
        EXPECT_NE(s->flags.load(), 0) << "start returns once the search has begun";
        // What isready does not need but position does: once idle, the answer is written.
        s->threads.waitUntilIdle();
        EXPECT_FALSE(s->searchRequest.load());
    }
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 8u) << out.text();
    EXPECT_TRUE(startsWith(lines[3], "bestmove "));
    EXPECT_TRUE(startsWith(lines[7], "bestmove "));
    // The destructor ends the sleeping thread.
}

// The two ways an open-ended search ends through the pool: a stop, and a ponderhit that turns
// a ponder search into a depth-limited one. Either way exactly one bestmove is written and
// every thread is idle afterwards.
TEST(ThreadPool, StopAndPonderhitEndOpenSearches) {
    ensureTransTable();
    for (const bool ponder : {false, true}) {
        auto s = mainSearchOn(Middlegame);
        ASSERT_TRUE(s->threads.resize(2));
        OutputCapture out;
        SearchLimits l;
        if (ponder)
            l.depthLimit = 4;  // what the ponderhit switches to
        else
            l.infinite = true;
        computeTimeBudget(l);
        s->threads.start(l, ponder);
        waitFor([&] { return s->nodes.load() > 20000 || s->waitingForStop.load(); });
        if (ponder)
            s->threads.ponderHit();
        else
            s->threads.stop();
        s->threads.waitUntilIdle();
        EXPECT_FALSE(s->searchRequest.load()) << ponder;
        expectIdleWorkers(*s);
        std::vector<std::string> lines = out.lines();
        ASSERT_FALSE(lines.empty()) << ponder;
        EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << ponder << out.text();
        auto isAnswer = [](const std::string& line) { return startsWith(line, "bestmove "); };
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isAnswer), 1) << ponder << out.text();
        // A stop while nothing runs leaves the idle object alone.
        const uint8_t flags = s->flags.load();
        s->threads.stop();
        EXPECT_EQ(s->flags.load(), flags);
    }
}

}  // namespace
