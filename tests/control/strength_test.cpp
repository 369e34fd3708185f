// Elo levels: the mapping from UCI_Elo to the weakening, the move choice, and a level's
// search (its budget, its single thread, its wait in infinite mode).
#include <thread>

#include "board/notation.h"
#include "control/strength.h"
#include "control/timeman.h"
#include "tests/control/capture.h"
#include "tests/support.h"

namespace {

const char* const Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8";

bool legalAnswer(Position& pos, const std::string& line) {
    if (!startsWith(line, "bestmove ")) return false;
    Move m = parseMove(line.substr(9, line.find(' ', 9) - 9), pos);
    if (m == 0 || !pos.makeMove(m)) return false;
    pos.unmakeMove();
    return true;
}

TEST(StrengthMapping, MonotoneAndClamped) {
    // Every step up gives more nodes and no larger error; the top level has none.
    StrengthLevel last = strengthForElo(MIN_ELO);
    for (int32_t elo = MIN_ELO + 50; elo <= MAX_ELO; elo += 50) {
        const StrengthLevel level = strengthForElo(elo);
        EXPECT_GT(level.nodes, last.nodes) << elo;
        EXPECT_LE(level.errorCp, last.errorCp) << elo;
        if (elo <= MAX_ELO - 300) {
            EXPECT_LT(level.errorCp, last.errorCp) << elo;
        }
        last = level;
    }
    EXPECT_EQ(strengthForElo(MAX_ELO).errorCp, 0);
    EXPECT_GT(strengthForElo(MIN_ELO).errorCp, 0);
    EXPECT_EQ(strengthForElo(MIN_ELO - 500).nodes, strengthForElo(MIN_ELO).nodes);
    EXPECT_EQ(strengthForElo(MAX_ELO + 500).nodes, strengthForElo(MAX_ELO).nodes);
}

TEST(StrengthChoice, ErrorBoundsAndSeed) {
    const int32_t scores[] = {50, 40, 30, -200};
    uint64_t state = 1;
    // No error: the best move. An error never lifts a move that is worse by more than it.
    EXPECT_EQ(pickLevelMove(scores, 4, 0, state), 0);
    int picked[4] = {};
    for (int i = 0; i < 2000; ++i)
        ++picked[pickLevelMove(scores, 4, 100, state)];
    EXPECT_EQ(picked[3], 0);
    EXPECT_GT(picked[0], picked[1]);
    EXPECT_GT(picked[1], picked[2]);
    EXPECT_GT(picked[2], 0);
    // The same seed draws the same choices.
    uint64_t a = 12345, b = 12345;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(pickLevelMove(scores, 4, 250, a), pickLevelMove(scores, 4, 250, b));
}

class LevelSearch : public ::testing::Test {
protected:
    void SetUp() override { ensureTransTable(); }
    static SearchLimits clockLimits() {
        SearchLimits l;
        l.myTime = l.oppTime = 60000;
        computeTimeBudget(l);
        return l;
    }
};

TEST_F(LevelSearch, LowLevelPlaysALegalMoveWithinItsBudget) {
    for (int32_t elo : {MIN_ELO, 1400}) {
        auto s = mainSearchOn(Middlegame);
        s->limitStrength = true;
        s->uciElo = elo;
        ASSERT_TRUE(s->threads.resize(2));  // a level searches on the main thread alone
        OutputCapture out;
        s->think(clockLimits(), 1, false);
        std::vector<std::string> lines = out.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
        // The budget is tested at every node; only the first iteration, which no stop
        // interrupts, may pass a tiny one.
        EXPECT_LE(s->nodes.load(), std::max<uint64_t>(strengthForElo(elo).nodes + 1, 400)) << elo;
        EXPECT_EQ(s->threads.workerNodes(), 0u);
        // Of the four lines a level searches, only the one asked for is shown.
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(" multipv "), std::string::npos) << line;
    }
}

TEST_F(LevelSearch, InfiniteSearchAtALevelAnswersOnlyAfterStop) {
    auto s = mainSearchOn(Middlegame);
    s->limitStrength = true;
    s->uciElo = 1000;
    SearchLimits l;
    l.infinite = true;
    computeTimeBudget(l);
    OutputCapture out;
    std::thread t([&] { s->think(l, 1, false); });
    // The budget ends the search; the answer waits for the GUI's stop.
    while (!s->waitingForStop.load())
        std::this_thread::yield();
    EXPECT_EQ(out.text().find("bestmove"), std::string::npos);
    s->raiseFlags(StopRequested);
    t.join();
    std::vector<std::string> lines = out.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(legalAnswer(s->position, lines.back())) << lines.back();
}

}  // namespace
