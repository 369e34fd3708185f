// The engine with tablebases converts won endgames to mate against itself, and its searches
// count the probes they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "tablebase/tablebase.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

// Win/draw/loss of the position for the side to move, from the tables in this process.
int wdlOf(const Position& pos) {
    // The probe reports failure through `success`, so it starts at 0 and must come back non-zero.
    // A failed probe marks the test as failed but does not stop it; the caller still gets a number
    // to compare.
    int success = 0;
    int wdl = probeWdl(tbPositionFrom(pos, 0, true), success);
    EXPECT_NE(success, 0);
    return wdl;
}

// Mate is found by trying moves: in check with no move that `makeMove` accepts. Stalemate also
// runs through the whole list but returns false, because the king is not in check. The position is
// left as it was.
bool isCheckmate(Position& pos) {
    MoveList list;
    if (pos.inCheck())
        generateEvasions(pos, list);
    else
        generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; i++) {
        // Generated moves may turn out to be illegal; `makeMove` then returns false and there is
        // nothing to take back, so `unmakeMove` belongs only to accepted moves.
        if (!pos.makeMove(list[i])) continue;
        pos.unmakeMove();
        return false;
    }
    return pos.inCheck();
}

// Takes the word after "bestmove ", so "bestmove e2e4 ponder e7e5" gives "e2e4". With no second
// space `find` returns npos and `substr` keeps the whole rest. An empty result means that no
// bestmove line ended the output.
std::string bestMoveOf(const std::vector<std::string>& lines) {
    if (lines.empty() || lines.back().compare(0, 9, "bestmove ") != 0) return "";
    std::string rest = lines.back().substr(9);
    return rest.substr(0, rest.find(' '));
}

struct WonEndgame {
    const char* name;
    const char* fen;  // White to move and winning
};

// No endgame here has more than five pieces, and play can only reduce that number, so positions
// reached later stay within the five-piece tables.
const WonEndgame WonEndgames[] = {
    {"KQvK", "8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1"},      {"KRvK", "8/8/3k4/8/8/8/8/R3K3 w - - 0 1"},
    {"KPvK", "8/8/8/8/8/2k5/4P3/4K3 w - - 0 1"},      {"KBNvK", "8/8/8/3k4/8/8/8/2B1KN2 w - - 0 1"},
    {"KRPvKR", "1K6/1P1k4/8/8/8/8/r7/2R5 w - - 0 1"},
};

}  // namespace

TEST(TablebasePlay, WonEndgamesAreConvertedToMateWithoutLettingTheWinSlip) {
    const std::string dir = tableDirectory();
    if (dir.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)";
    // These tables serve `wdlOf` in the test process. The engine is a separate process and loads
    // its own through SyzygyPath.
    initTablebases(dir);

    for (const WonEndgame& game : WonEndgames) {
        SCOPED_TRACE(game.name);
        Position pos;
        ASSERT_TRUE(pos.setFen(game.fen));
        ASSERT_EQ(wdlOf(pos), 2) << "fixture must be a win for White";

        EngineProcess engine(enginePath());
        engine.send("setoption name SyzygyPath value " + dir);
        engine.send("isready");
        ASSERT_FALSE(engine.readUntil("readyok").empty());

        // Each move is added with a leading space, so the list can follow " moves" directly, as in
        // " moves e2e4 c3c4".
        std::string moves;
        bool mated = false;
        // The engine plays both sides, one ply per round, and gets the whole game again each time
        // from the starting fen.
        for (int ply = 0; ply < 200 && !mated; ply++) {
            engine.send("position fen " + std::string(game.fen) +
                        (moves.empty() ? "" : " moves" + moves));
            engine.send("go movetime 20");
            const std::string text = bestMoveOf(engine.readUntil("bestmove"));
            ASSERT_FALSE(text.empty()) << "no bestmove after" << moves;
            // The text is parsed against the position before the move, so `pos` has to stay in
            // step with the game sent to the engine.
            const Move m = parseMove(text, pos);
            ASSERT_NE(m, NoMove) << text << " is not legal after" << moves;
            ASSERT_TRUE(pos.makeMove(m));
            moves += " " + text;
            mated = isCheckmate(pos);
            // White to move must still be winning, Black to move still lost.
            if (!mated) {
                // `wdlOf` speaks for the side to move: a win kept by White reads 2 on White's turn
                // and -2 on Black's. Any weaker result, not just a draw, fails here at the move
                // that caused it.
                ASSERT_EQ(wdlOf(pos), pos.side == White ? 2 : -2) << "after" << moves;
            }
        }
        EXPECT_TRUE(mated) << "no mate within 200 plies:" << moves;
        // After a mating move the side to move is the one that is mated.
        EXPECT_EQ(pos.side, Black) << "White must be the side that mates";
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
    initTablebases("<empty>");
}

TEST(TablebasePlay, SearchesCountTheirTablebaseHits) {
    const std::string dir = tableDirectory();
    if (dir.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)";

    // Six pieces: beyond the tables at the root, but one capture away from five-piece ones.
    EngineProcess engine(enginePath());
    engine.send("setoption name SyzygyPath value " + dir);
    engine.send("position fen 8/8/4k3/3r4/8/3R1n2/3QK3/8 w - - 0 1");
    engine.send("go depth 8");
    std::vector<std::string> lines = engine.readUntil("bestmove");
    ASSERT_GE(lines.size(), 2u);
    // The last line is the bestmove, so the final info line is the one before it; the size check
    // above keeps this index from wrapping.
    const std::string& lastInfo = lines[lines.size() - 2];
    const size_t at = lastInfo.find(" tbhits ");
    ASSERT_NE(at, std::string::npos) << lastInfo;
    // " tbhits " is eight characters long, so the number starts at `at + 8`; `stoull` stops at the
    // first character that is not a digit.
    EXPECT_GT(std::stoull(lastInfo.substr(at + 8)), 0u) << lastInfo;
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST(TablebasePlay, RootAnswerCarriesOneInfoLineWithTheResult) {
    const std::string dir = tableDirectory();
    if (dir.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)";
    // Scores are from the side to move, hence the negative one for the lost case. The last two
    // cases sit on either side of the limit: 83 + 17 = 100 plies still wins, 84 + 17 = 101 is a
    // draw.
    const struct {
        const char* fen;
        int score;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1", 22638},    // won: DTZ 17
        {"8/8/8/4k3/8/8/8/1Q2K3 b - - 0 1", -22638},   // lost
        {"4k3/8/8/8/8/8/r7/4K2R w - - 0 1", 0},        // drawn
        {"8/8/8/4k3/8/8/8/1Q2K3 w - - 83 80", 22638},  // 17 plies still fit the counter
        {"8/8/8/4k3/8/8/8/1Q2K3 w - - 84 80", 0},      // the fifty-move rule comes first
    };
    EngineProcess engine(enginePath());
    engine.send("setoption name SyzygyPath value " + dir);
    // Reading up to the "Found " line also takes the banner out of the stream, so the exact line
    // counts below cover only the answers to `go`.
    const std::vector<std::string> start = engine.readUntil("Found ");
    ASSERT_EQ(start.size(), 2u);  // the banner, then the count of tables
    for (const auto& c : cases) {
        engine.send(std::string("position fen ") + c.fen);
        engine.send("go wtime 1000 btime 1000");
        std::vector<std::string> lines = engine.readUntil("bestmove");
        ASSERT_EQ(lines.size(), 2u) << c.fen;
        const std::string move = bestMoveOf(lines);
        // The time between " time " and " nodes" varies from run to run, so the line is checked by
        // its start and its end, leaving that number out.
        const std::string prefix =
            "info depth 1 seldepth 1 score cp " + std::to_string(c.score) + " time ";
        const std::string suffix = " nodes 0 tbhits 1 pv " + move;
        EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << c.fen << ": " << lines[0];
        EXPECT_GT(lines[0].size(), suffix.size());
        EXPECT_EQ(lines[0].substr(lines[0].size() - suffix.size()), suffix) << lines[0];
    }
    // A GUI that leaves the tables' move out gets a search of the moves it allows.
    engine.send(std::string("position fen ") + cases[0].fen);
    engine.send("go depth 3 searchmoves b1b8");
    std::vector<std::string> searched = engine.readUntil("bestmove");
    // One info line for each of the three depths, then the bestmove.
    ASSERT_EQ(searched.size(), 4u);
    EXPECT_EQ(searched[0].rfind("info depth 1 ", 0), 0u) << searched[0];
    EXPECT_EQ(bestMoveOf(searched), "b1b8");
    // Analysis: the line comes at once, the bestmove only after stop.
    engine.send(std::string("position fen ") + cases[0].fen);
    engine.send("go infinite");
    std::string info;
    ASSERT_TRUE(engine.readLine(info));
    EXPECT_EQ(info.rfind("info depth 1 seldepth 1 score cp 22638 ", 0), 0u) << info;
    EXPECT_TRUE(engine.drain(300).empty());
    engine.send("stop");
    EXPECT_FALSE(bestMoveOf(engine.readUntil("bestmove")).empty());
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
}
