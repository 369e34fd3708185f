// The iterative-deepening driver: windows, worker depths, skill depth, early answers, limits.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "board/notation.h"
#include "control/think.h"
#include "control/timeman.h"
#include "tests/control/capture.h"
#include "tests/support.h"

namespace {

TEST(Aspiration, FirstWindow) {
    AspirationWindow w = openWindow(40, 4);
    EXPECT_EQ(w.alpha, 35);
    EXPECT_EQ(w.beta, 45);
    EXPECT_EQ(w.delta, 5);
    for (int depth : {1, 2, 3}) {
        w = openWindow(0, depth);  // shallow iterations: delta 32767 around the last score
        EXPECT_EQ(w.alpha, -32767);
        EXPECT_EQ(w.beta, 32767);
        w = openWindow(40, depth);
        EXPECT_EQ(w.alpha, -32727);
        EXPECT_EQ(w.beta, 32767);
    }
    w = openWindow(32765, 6);  // clamped to the score range
    EXPECT_EQ(w.alpha, 32760);
    EXPECT_EQ(w.beta, 32767);
}

TEST(Aspiration, WideningSequence) {
    // Fail high after fail high: 5, 9, 15, 24, 38, ...
    AspirationWindow w = openWindow(0, 8);
    const int deltas[] = {9, 15, 24, 38, 59, 90};
    for (int expected : deltas) {
        int score = w.beta;
        ASSERT_TRUE(widenWindow(w, score));
        EXPECT_EQ(w.delta, expected);
        EXPECT_EQ(w.beta, std::min(score + expected, 32767));
    }
}

TEST(Aspiration, FailHighAndFailLow) {
    AspirationWindow w = openWindow(100, 5);  // (95, 105)
    ASSERT_TRUE(widenWindow(w, 120));         // fail high at 120
    EXPECT_EQ(w.alpha, 95);
    EXPECT_EQ(w.beta, 129);

    w = openWindow(100, 5);
    ASSERT_TRUE(widenWindow(w, 80));  // fail low at 80 in (95, 105)
    EXPECT_EQ(w.alpha, 71);
    EXPECT_EQ(w.beta, 100);

    w = openWindow(-3, 5);  // (-8, 2): the midpoint truncates toward zero
    ASSERT_TRUE(widenWindow(w, -8));
    EXPECT_EQ(w.beta, -3);
    EXPECT_EQ(w.alpha, -17);

    w = openWindow(100, 5);
    EXPECT_FALSE(widenWindow(w, 100));  // inside: the score stands
    EXPECT_EQ(w.alpha, 95);
    EXPECT_EQ(w.beta, 105);

    w = openWindow(-32700, 5);
    ASSERT_TRUE(widenWindow(w, -32760));
    EXPECT_EQ(w.alpha, -32767);  // clamped
}

TEST(Aspiration, FullWindowCannotWiden) {
    AspirationWindow w = openWindow(0, 1);
    EXPECT_FALSE(widenWindow(w, 32767));  // even a score on the bound ends the loop
    // A window grown past the score range stops the re-searches.
    w = {-100, 100, 30000};
    EXPECT_FALSE(widenWindow(w, 200));
    EXPECT_EQ(w.beta, 32767);
}

std::vector<int> depthsOfWorker(int threadIndex, int count) {
    std::vector<int> depths;
    int d = 1;
    for (int i = 0; i < count; ++i) {
        int root = workerRootDepth(threadIndex, d);
        depths.push_back(root);
        d = root + 1;
    }
    return depths;
}

TEST(WorkerDepths, SkipTable) {
    EXPECT_EQ(depthsOfWorker(1, 4), (std::vector<int>{2, 4, 6, 8}));
    EXPECT_EQ(depthsOfWorker(2, 4), (std::vector<int>{2, 4, 6, 8}));
    EXPECT_EQ(depthsOfWorker(3, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(depthsOfWorker(4, 4), (std::vector<int>{3, 6, 9, 12}));
    EXPECT_EQ(depthsOfWorker(5, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(depthsOfWorker(11, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(depthsOfWorker(16, 4), (std::vector<int>{2, 4, 6, 8}));
    EXPECT_EQ(depthsOfWorker(20, 3), (std::vector<int>{3, 6, 9}));  // index 4 again
}

TEST(NodeRate, OnlyAfterOneSecond) {
    EXPECT_EQ(nodeRate(5000000, 0), 0u);
    EXPECT_EQ(nodeRate(5000000, 1000), 0u);  // a line at exactly one second still has none
    EXPECT_EQ(nodeRate(5000000, 1001), 4995004u);
    EXPECT_EQ(nodeRate(3000000000ull, 2000), 1500000000u);  // 64-bit products
}

TEST(SkillDepth, Levels) {
    // Below 0 every level plays as 0, down to the saturated reading of any long number.
    const int levels[][2] = {{20, 128}, {19, 121}, {10, 64}, {1, 6},
                             {0, 0},    {3, 19},   {-3, 0},  {INT32_MIN, 0}};
    for (const auto& l : levels)
        EXPECT_EQ(maxDepthForSkill(l[0]), l[1]) << l[0];
}

const char* const MateInOne = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
const char* const OnlyMove = "k7/8/8/8/8/8/r7/K1r5 w - - 0 1";
const char* const Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8";

class Think : public ::testing::Test {
protected:
    // Every test starts from an empty table: entries that an earlier test left for the same
    // position would cut its search short.
    void SetUp() override {
        ensureTransTable();
        transTable.clear(1);
    }

    static SearchLimits depthLimits(uint32_t depth) {
        SearchLimits l;
        l.depthLimit = depth;
        computeTimeBudget(l);
        return l;
    }

    static int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        for (const std::string& line : lines)
            n += startsWith(line, prefix);
        return n;
    }

    // The move of a "bestmove X ..." line, checked to be legal in the position.
    static bool legalAnswer(Position& pos, const std::string& line) {
        if (!startsWith(line, "bestmove ")) return false;
        std::string text = line.substr(9, line.find(' ', 9) - 9);
        Move m = parseMove(text, pos);
        if (m == 0 || !pos.makeMove(m)) return false;
        pos.unmakeMove();
        return true;
    }

    // Waits (without a time limit of its own) until the predicate holds.
    template <typename F>
    static void waitFor(F predicate) {
        while (!predicate())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(Think, MateInOneToDepth) {
    auto s = mainSearchOn(MateInOne);
    OutputCapture out;
    s->think(depthLimits(3), 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 4u) << out.text();
    for (int d = 1; d <= 3; ++d) {
        const std::string& info = lines[size_t(d - 1)];
        EXPECT_TRUE(startsWith(info, "info depth " + std::to_string(d) + " ")) << info;
        EXPECT_NE(info.find(" score mate 1 "), std::string::npos) << info;
        EXPECT_NE(info.find(" pv d1d8"), std::string::npos) << info;
    }
    EXPECT_TRUE(startsWith(lines[3], "bestmove d1d8")) << lines[3];
    EXPECT_EQ(moveToUci(s->bestMove), "d1d8");
    EXPECT_TRUE(s->stopping());  // the depth limit ended it
}

TEST_F(Think, DepthOneIsOneIteration) {
    auto s = mainSearchOn(Middlegame);
    OutputCapture out;
    s->think(depthLimits(1), 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 "));
    EXPECT_TRUE(legalAnswer(s->position, lines[1])) << lines[1];
}

TEST_F(Think, SingleLegalMoveWithoutInfo) {
    auto s = mainSearchOn(OnlyMove);
    OutputCapture out;
    s->think(depthLimits(5), 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u) << out.text();
    EXPECT_TRUE(startsWith(lines[0], "bestmove a1a2")) << lines[0];
    EXPECT_EQ(s->nodes.load(), 0u);
}

TEST_F(Think, InfiniteAnswerWaitsForStop) {
    auto s = mainSearchOn(OnlyMove);
    OutputCapture out;
    SearchLimits l;
    l.infinite = true;
    std::thread t([&] { s->think(l, 1, false); });
    waitFor([&] { return s->waitingForStop.load(); });
    // The forced move is held back until stop; a one-ply search has scored it meanwhile.
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u) << out.text();
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 seldepth ")) << lines[0];
    EXPECT_NE(lines[0].find(" pv a1a2"), std::string::npos) << lines[0];
    EXPECT_GT(s->nodes.load(), 0u);
    s->raiseFlags(StopRequested);
    t.join();
    EXPECT_FALSE(s->waitingForStop.load());
    lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_TRUE(startsWith(lines[1], "bestmove a1a2")) << out.text();
}

TEST_F(Think, SearchmovesAndMultiPv) {
    auto s = mainSearchOn(Middlegame);
    Move allowed[2] = {parseMove("a2a3", s->position), parseMove("h2h3", s->position)};
    ASSERT_NE(allowed[0], 0u);
    ASSERT_NE(allowed[1], 0u);
    s->searchMoveCount = 2;
    std::copy(allowed, allowed + 2, s->searchMoves);
    s->multiPV = 3;  // more lines than allowed moves: two
    OutputCapture out;
    s->think(depthLimits(4), 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 9u) << out.text();
    for (size_t i = 0; i < 8; ++i) {
        const std::string& info = lines[i];
        EXPECT_TRUE(startsWith(info, "info depth " + std::to_string(i / 2 + 1) + " ")) << info;
        EXPECT_NE(info.find(" multipv " + std::to_string(i % 2 + 1) + " "), std::string::npos);
        EXPECT_TRUE(info.find(" pv a2a3") != std::string::npos ||
                    info.find(" pv h2h3") != std::string::npos)
            << info;
    }
    EXPECT_NE(lines[6].substr(lines[6].find(" pv ")), lines[7].substr(lines[7].find(" pv ")));
    EXPECT_TRUE(startsWith(lines[8], "bestmove a2a3") || startsWith(lines[8], "bestmove h2h3"));
    EXPECT_EQ(s->rootExcludedCount, 0);
}

TEST(TablebaseRootScore, WinsLossesAndTheFiftyMoveRule) {
    const struct {
        int dtz, fifty, score;
    } cases[] = {
        {1, 0, 22638}, {37, 0, 22638},  {-12, 0, -22638}, {0, 0, 0},
        {0, 99, 0},    {60, 40, 22638}, {60, 41, 0},      {-60, 40, -22638},
        {-60, 41, 0},  {101, 0, 0},     {-101, 0, 0},  // a cursed win and a blessed loss are draws
    };
    for (const auto& c : cases)
        EXPECT_EQ(tablebaseRootScore(c.dtz, c.fifty), c.score) << c.dtz << " " << c.fifty;
}

TEST_F(Think, FinishedGames) {
    {
        auto s = mainSearchOn("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
        OutputCapture out;
        s->think(depthLimits(4), 1, false);
        EXPECT_EQ(out.text(), "1-0 {White mates}\n\nbestmove (none)\n");
    }
    {
        auto s = mainSearchOn("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
        OutputCapture out;
        s->think(depthLimits(4), 1, false);
        EXPECT_EQ(out.text(), "1/2-1/2 {Stalemate}\n\nbestmove (none)\n");
    }
    {
        // Legal moves left: the stored move is answered after the result.
        auto s = mainSearchOn("8/8/8/4k3/8/2N5/8/4K3 w - - 0 1");
        OutputCapture out;
        s->think(depthLimits(4), 1, false);
        std::vector<std::string> lines = out.lines();
        ASSERT_EQ(lines.size(), 3u) << out.text();
        EXPECT_EQ(lines[0], "1/2-1/2 {Insufficient material}");
        EXPECT_EQ(lines[1], "");
        EXPECT_TRUE(legalAnswer(s->position, lines[2])) << lines[2];
        EXPECT_EQ(s->nodes.load(), 0u);
    }
}

TEST_F(Think, NoStopInterruptsTheFirstIteration) {
    auto s = mainSearchOn(MateInOne);
    {
        OutputCapture out;
        s->think(depthLimits(2), 1, false);
        ASSERT_EQ(moveToUci(s->bestMove), "d1d8");
    }
    // A node limit of 1 raises a stop bit at the first child of the root; the first iteration
    // still completes, and its move is the answer (d1d8, the last answer, is not legal here).
    // A stop command during that iteration raises its bit the same way.
    ASSERT_TRUE(s->position.setFen(Middlegame));
    OutputCapture out;
    SearchLimits l;
    l.nodeLimit = 1;
    computeTimeBudget(l);
    s->think(l, 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 ")) << lines[0];
    const std::string pvMove = lines[0].substr(lines[0].find(" pv ") + 4, 4);
    EXPECT_EQ(lines[1].substr(0, 13), "bestmove " + pvMove) << lines[1];
    EXPECT_TRUE(legalAnswer(s->position, lines[1])) << lines[1];
}

TEST_F(Think, StopWaitsForTheFirstIterationOnlySoLong) {
    // A first iteration at depth 30 would take minutes. A stop that has waited
    // FirstIterationHoldMs ends it: the clock is set back by that much, so the next check lets
    // the stop through at once. The answer is a root move the search took up, shown before
    // bestmove by a line without a score, since no root search ended.
    auto s = mainSearchOn("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    SearchLimits l;
    l.infinite = true;
    computeTimeBudget(l);
    s->nodes.store(0);
    std::thread stopper([&s] {
        while (s->nodes.load() < 1000)
            std::this_thread::yield();
        s->searchStart.store(getTickCount() - FirstIterationHoldMs);
        s->raiseFlags(StopRequested);
    });
    OutputCapture out;
    s->think(l, 30, false);
    stopper.join();
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_TRUE(startsWith(lines[0], "info depth 30 ")) << lines[0];
    EXPECT_EQ(lines[0].find(" score "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].find(" pv ") + 4, 4), lines[1].substr(9, 4)) << out.text();
    EXPECT_TRUE(legalAnswer(s->position, lines[1])) << lines[1];
    EXPECT_LT(s->nodes.load(), 300000u);
}

TEST_F(Think, NoLevelLetsTheClockEndItsFirstIteration) {
    // Under go movetime 1 the first iteration completes and is reported at every level: it
    // is tiny at the weak levels too, whose search below the horizon stands pat.
    for (int level : {0, 5, 10, 20}) {
        auto s =
            mainSearchOn("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        s->skillLevel.store(level);
        SearchLimits l;
        l.moveTime = 1;
        computeTimeBudget(l);
        OutputCapture out;
        s->think(l, 1, false);
        std::vector<std::string> lines = out.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
        EXPECT_GE(countPrefix(lines, "info depth 1 "), 1) << level << out.text();
    }
}

// The score of an info line, in centipawns (mate scores as +-30000), and its first pv move.
int infoScore(const std::string& line) {
    const size_t cp = line.find(" score cp ");
    if (cp != std::string::npos) return std::stoi(line.substr(cp + 10));
    const size_t mate = line.find(" score mate ");
    return mate == std::string::npos ? 0 : line[mate + 12] == '-' ? -30000 : 30000;
}

std::string firstPvMove(const std::string& line) {
    const size_t pv = line.find(" pv ");
    return pv == std::string::npos ? "" : line.substr(pv + 4, line.find(' ', pv + 4) - pv - 4);
}

std::string answerMove(const std::string& bestmoveLine) {
    return bestmoveLine.substr(9, bestmoveLine.find(' ', 9) - 9);
}

TEST_F(Think, WeakLevelsScoreMaterial) {
    // Below the horizon the weak levels stand pat, so a side a queen or a rook up scores that
    // at every depth (they used to score 0, every line running into a repetition).
    struct Case {
        const char* fen;
        int sign;  // of the side to move's score
    };
    const Case cases[] = {
        {"r5k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1", +1},       // a queen against a rook
        {"6k1/5ppp/8/3q4/8/8/5PPP/3R2K1 w - - 0 1", +1},      // the rook takes a queen
        {"r5k1/5ppp/8/8/8/8/5PPP/3Q2K1 b - - 0 1", -1},       // the rook against the queen
        {"3q2k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", -1},       // a rook against a queen
        {"6k1/pp3ppp/8/8/8/8/PP3PPP/2R1R1K1 b - - 0 1", -1},  // two rooks down
    };
    for (int level : {0, 5, 10}) {
        for (const Case& c : cases) {
            auto s = mainSearchOn(c.fen);
            s->skillLevel.store(level);
            SearchLimits l;
            l.moveTime = 100;
            computeTimeBudget(l);
            OutputCapture out;
            s->think(l, 1, false);
            const std::vector<std::string> lines = out.lines();
            ASSERT_GE(lines.size(), 2u) << level << " " << c.fen << out.text();
            ASSERT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
            for (size_t i = 0; i + 1 < lines.size(); ++i) {
                ASSERT_TRUE(startsWith(lines[i], "info depth ")) << lines[i];
                EXPECT_GE(c.sign * infoScore(lines[i]), 300) << level << " " << c.fen << "\n"
                                                             << lines[i];
            }
            EXPECT_EQ(firstPvMove(lines[lines.size() - 2]), answerMove(lines.back()))
                << level << " " << c.fen << "\n"
                << out.text();
        }
    }
}

TEST_F(Think, TheLastLineShowsTheAnswer) {
    // Searches that stop anywhere: by the clock, by a node count (which may cut a re-search
    // after a fail high) and by a stop, at full strength, at weak skill levels and at Elo
    // levels that play other moves than their best. Before bestmove the last info line's pv
    // starts with the answer.
    const char* const fens[] = {
        Middlegame,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    };
    struct Setting {
        int skill;
        int elo;  // 0: no Elo level
    };
    const Setting settings[] = {{20, 0}, {10, 0}, {0, 0}, {20, 2000}, {20, 1500}, {20, 900}};
    int searches = 0;
    for (const Setting& setting : settings) {
        for (const char* fen : fens) {
            for (int limit = 0; limit < 6; ++limit) {
                auto s = mainSearchOn(fen);
                s->skillLevel.store(setting.skill);
                s->limitStrength = setting.elo != 0;
                s->uciElo = setting.elo;
                s->levelRandom = uint64_t(limit + 1);
                SearchLimits l;
                if (limit < 3)
                    l.nodeLimit = uint32_t(3000 + 7919 * limit * limit);
                else
                    l.moveTime = uint32_t(2 + 9 * (limit - 3));
                computeTimeBudget(l);
                OutputCapture out;
                s->think(l, 1, false);
                const std::vector<std::string> lines = out.lines();
                ASSERT_GE(lines.size(), 2u) << out.text();
                ASSERT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
                EXPECT_EQ(firstPvMove(lines[lines.size() - 2]), answerMove(lines.back()))
                    << setting.skill << " " << setting.elo << " " << fen << "\n"
                    << out.text();
                ++searches;
            }
        }
    }
    EXPECT_EQ(searches, 144);
}

TEST_F(Think, AnswerFromACutReSearchShowsItsBound) {
    // A node limit that falls inside the re-search of a root search that failed high with a
    // new move: the answer is that move, and its line comes last, with a lower bound. Over a
    // range of limits some search ends so; the first one found is checked.
    int bounded = 0;
    for (uint32_t nodes = 2000; nodes < 200000 && bounded == 0; nodes = nodes * 5 / 4) {
        auto s =
            mainSearchOn("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        SearchLimits l;
        l.nodeLimit = nodes;
        computeTimeBudget(l);
        OutputCapture out;
        s->think(l, 1, false);
        const std::vector<std::string> lines = out.lines();
        ASSERT_GE(lines.size(), 2u);
        const std::string& last = lines[lines.size() - 2];
        EXPECT_EQ(firstPvMove(last), answerMove(lines.back())) << out.text();
        if (last.find(" lowerbound ") != std::string::npos) {
            ++bounded;
            // The previous line shows another move: that is why the bound line came.
            ASSERT_GE(lines.size(), 3u);
            EXPECT_NE(firstPvMove(lines[lines.size() - 3]), firstPvMove(last)) << out.text();
            EXPECT_EQ(last.find(" upperbound "), std::string::npos);
        }
    }
    EXPECT_EQ(bounded, 1) << "no node limit cut a re-search after a fail high with a new move";
}

TEST_F(Think, NodeLimitStopsPartWay) {
    auto s = mainSearchOn(Middlegame);
    OutputCapture out;
    SearchLimits l;
    l.nodeLimit = 30000;
    l.hardLimit = 0;  // a node-limited search never looks at the clock
    s->think(l, 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_GE(lines.size(), 2u) << out.text();
    EXPECT_GE(countPrefix(lines, "info depth "), 2) << out.text();
    EXPECT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
    // The node rule is tested at every node: the search ends right at the limit.
    EXPECT_GE(s->nodes.load(), 30000u);
    EXPECT_LT(s->nodes.load(), 30010u);
}

TEST_F(Think, ZeroClockBudgetStillSearchesDepthOne) {
    auto s = mainSearchOn(Middlegame);
    OutputCapture out;
    SearchLimits l;  // go with no clock fields: soft and hard limits of 0
    computeTimeBudget(l);
    ASSERT_EQ(l.hardLimit, 0u);
    s->think(l, 1, false);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 ")) << lines[0];
    EXPECT_TRUE(legalAnswer(s->position, lines[1])) << lines[1];
}

TEST_F(Think, SkillLevelCapsDepth) {
    struct Case {
        int level;
        int iterations;
    };
    const Case cases[] = {{0, 1}, {1, 5}, {20, 7}};  // level 1: maxDepth 6; depth limit 7
    for (const Case& c : cases) {
        auto s = mainSearchOn(Middlegame);
        s->skillLevel.store(c.level);
        OutputCapture out;
        s->think(depthLimits(7), 1, false);
        std::vector<std::string> lines = out.lines();
        EXPECT_EQ(countPrefix(lines, "info depth "), c.iterations) << c.level << out.text();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
    }
}

TEST_F(Think, PonderhitReleasesPonderSearch) {
    auto s = mainSearchOn(Middlegame);
    OutputCapture out;
    SearchLimits real = depthLimits(2);
    std::thread t([&] { s->think(real, 1, true); });
    // Pondering runs open-ended with the go's limits kept; let it get somewhere, then the
    // opponent plays the expected move (the command loop's ponderhit).
    waitFor([&] { return s->flags.load() != 0; });  // the search has begun
    waitFor([&] { return s->nodes.load() > 1000 || s->waitingForStop.load(); });
    EXPECT_TRUE(s->openEnded());
    EXPECT_EQ(s->limits.depthLimit, 2u);
    s->threads.ponderHit();
    t.join();
    std::vector<std::string> lines = out.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(legalAnswer(s->position, lines.back())) << out.text();
}

}  // namespace

namespace {

TEST_F(Think, PonderMoveFromTheTableAfterACutLine) {
    // A root search cut by a fail high or low leaves only the best move in its line; the
    // search of the position after it has left the reply in the table.
    auto s = mainSearchOn(Middlegame);
    const Move best = parseMove("c4d5", s->position);
    ASSERT_NE(best, 0u);
    transTable.clear(1);
    EXPECT_EQ(tablePonderMove(s->position, best), 0u);  // an empty table knows nothing

    auto child = mainSearchOn(Middlegame);
    ASSERT_TRUE(child->position.makeMove(best));
    {
        OutputCapture out;
        child->think(depthLimits(6), 1, false);
    }
    const Move reply = child->bestMove;
    ASSERT_NE(reply, 0u);
    const uint64_t hashBefore = s->position.key();
    EXPECT_EQ(tablePonderMove(s->position, best), reply);
    EXPECT_EQ(s->position.key(), hashBefore);  // the position is left as it was
    EXPECT_EQ(s->position.undoCount, 0);
    EXPECT_EQ(bestMoveLine(s->position, best, tablePonderMove(s->position, best)),
              "bestmove c4d5 ponder " + moveToUci(reply));

    // An entry whose move is not legal after the best move (a move of White's, here) is
    // ignored, and so is an entry without a move.
    const Move whiteMove = parseMove("a2a3", s->position);
    transTable.store(child->position.key(), whiteMove, 0, 10, BoundExact, 0);
    EXPECT_EQ(tablePonderMove(s->position, best), 0u);
    transTable.store(child->position.key(), NoMove, 0, 10, BoundExact, 0);
    EXPECT_EQ(tablePonderMove(s->position, best), 0u);
    transTable.clear(1);
}

TEST_F(Think, StoppedSearchAnswersWithAReplyItSearched) {
    // Stops at many moments of a search: whatever iteration the stop cuts, the ponder move
    // is the line's second move or the table's reply, both legal after the best move.
    for (int wait : {3, 7, 15, 30, 60}) {
        SCOPED_TRACE(wait);
        auto s = mainSearchOn(Middlegame);
        OutputCapture out;
        SearchLimits l;
        l.infinite = true;
        std::thread t([&] { s->think(l, 1, false); });
        // A stop raised before the search has set its mode would be overwritten by it.
        waitFor([&] { return s->flags.load() != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        s->raiseFlags(StopRequested);
        t.join();
        std::vector<std::string> lines = out.lines();
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        ASSERT_TRUE(legalAnswer(s->position, last)) << last;
        const size_t at = last.find(" ponder ");
        ASSERT_NE(at, std::string::npos) << last;
        ASSERT_TRUE(s->position.makeMove(s->bestMove));
        const Move ponder = parseMove(last.substr(at + 8), s->position);
        EXPECT_NE(ponder, 0u) << last;
        // Not the fallback, the second legal reply, unless the table or the line chose it.
        s->position.unmakeMove();
        const Move fromTable = tablePonderMove(s->position, s->bestMove);
        if (fromTable != 0) {
            const std::string lastInfo = lines[lines.size() - 2];
            const bool inLine = lastInfo.find(" pv " + moveToUci(s->bestMove) + " " +
                                              moveToUci(ponder)) != std::string::npos;
            EXPECT_TRUE(inLine || ponder == fromTable) << lastInfo << "\n" << last;
        }
    }
}

}  // namespace
