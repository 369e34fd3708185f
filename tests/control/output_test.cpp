// Info lines, the bestmove line with its ponder move, and the finished-game test.
#include <memory>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "control/output.h"
#include "control/wdl.h"
#include "search/score.h"
#include "tests/control/capture.h"
#include "tests/support.h"

namespace {

TEST(Output, ScoreText) {
    struct Case {
        int score;
        const char* text;
    };
    const Case cases[] = {
        {0, "score cp 0"},           {-35, "score cp -35"},     {32638, "score cp 32638"},
        {-32638, "score cp -32638"}, {32639, "score mate 65"},  {-32639, "score mate -65"},
        {32766, "score mate 1"},     {32765, "score mate 2"},   {32764, "score mate 2"},
        {-32765, "score mate -2"},   {-32766, "score mate -1"}, {22634, "score cp 22634"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scoreText(c.score), c.text) << c.score;
}

TEST(Output, InfoLineFields) {
    Position pos;
    pos.setStart();
    Move e2e4 = parseMove("e2e4", pos);
    ASSERT_NE(e2e4, 0u);
    Move line[3] = {e2e4, 0, 0};
    ASSERT_TRUE(pos.makeMove(e2e4));
    line[1] = parseMove("e7e5", pos);
    ASSERT_TRUE(pos.makeMove(line[1]));
    line[2] = parseMove("g1f3", pos);
    ASSERT_NE(line[2], 0u);

    EXPECT_EQ(infoLine(12, 18, 35, line, 3, e2e4, 2412345, 0, 1590000, 1532),
              "info depth 12 seldepth 18 score cp 35 time 1532 nodes 2412345 tbhits 0 "
              "nps 1590000 pv e2e4 e7e5 g1f3");
    // A MultiPV line names its number after the seldepth.
    EXPECT_EQ(infoLine(12, 18, 35, line, 3, e2e4, 2412345, 0, 1590000, 1532, 2),
              "info depth 12 seldepth 18 multipv 2 score cp 35 time 1532 nodes 2412345 "
              "tbhits 0 nps 1590000 pv e2e4 e7e5 g1f3");
    // No rate yet: the field is left out. An empty variation prints the best move.
    EXPECT_EQ(infoLine(1, 3, 32766, line, 0, line[2], 20, 7, 0, 0),
              "info depth 1 seldepth 3 score mate 1 time 0 nodes 20 tbhits 7 pv g1f3");

    // UCI_ShowWDL puts the estimate right after the score.
    EXPECT_EQ(infoLine(12, 18, 35, line, 3, e2e4, 2412345, 0, 0, 1532, 2, Wdl{412, 430, 158}),
              "info depth 12 seldepth 18 multipv 2 score cp 35 wdl 412 430 158 time 1532 "
              "nodes 2412345 tbhits 0 pv e2e4 e7e5 g1f3");

    // A bound follows the score, before the estimate; a line without a score has neither.
    EXPECT_EQ(infoLine(12, 18, 35, line, 3, e2e4, 2412345, 0, 0, 1532, 0, Wdl{412, 430, 158},
                       ScoreKind::LowerBound),
              "info depth 12 seldepth 18 score cp 35 lowerbound wdl 412 430 158 time 1532 "
              "nodes 2412345 tbhits 0 pv e2e4 e7e5 g1f3");
    EXPECT_EQ(infoLine(12, 18, -35, line, 3, e2e4, 2412345, 0, 0, 1532, 1, std::nullopt,
                       ScoreKind::UpperBound),
              "info depth 12 seldepth 18 multipv 1 score cp -35 upperbound time 1532 "
              "nodes 2412345 tbhits 0 pv e2e4 e7e5 g1f3");
    EXPECT_EQ(
        infoLine(1, 0, 0, line, 1, e2e4, 30, 0, 0, 101, 0, Wdl{0, 1000, 0}, ScoreKind::NoScore),
        "info depth 1 seldepth 0 time 101 nodes 30 tbhits 0 pv e2e4");

    OutputCapture out;
    printInfo(2, 2, -35, line, 1, e2e4, 99, 0, 0, 5);
    EXPECT_EQ(out.text(),
              "info depth 2 seldepth 2 score cp -35 time 5 nodes 99 tbhits 0 pv e2e4\n");
}

// The second legal reply in generation order, or the only one: what the ponder search picks.
Move expectedReply(Position& pos, Move best) {
    Move reply = 0;
    if (!pos.makeMove(best)) return 0;
    MoveList list;
    generateAll(pos, list);
    int found = 0;
    for (uint64_t i = 0; i < list.count && found < 2; ++i)
        if (pos.makeMove(list[i])) {
            reply = list[i];
            ++found;
            pos.unmakeMove();
        }
    pos.unmakeMove();
    return reply;
}

TEST(Output, BestMovePonder) {
    Position pos;
    pos.setStart();
    Move e2e4 = parseMove("e2e4", pos);
    ASSERT_TRUE(pos.makeMove(e2e4));
    Move e7e5 = parseMove("e7e5", pos);
    pos.unmakeMove();
    EXPECT_EQ(bestMoveLine(pos, e2e4, e7e5), "bestmove e2e4 ponder e7e5");

    // A variation of one move: the writer finds the reply itself.
    Move reply = expectedReply(pos, e2e4);
    ASSERT_NE(reply, 0u);
    uint64_t key = pos.key();
    EXPECT_EQ(bestMoveLine(pos, e2e4, 0), "bestmove e2e4 ponder " + moveToUci(reply));
    EXPECT_EQ(pos.key(), key);
    EXPECT_EQ(pos.undoCount, 0);

    // Rh7 leaves Black one move; Rh8 mates and leaves none.
    ASSERT_TRUE(pos.setFen("k7/8/1K6/8/8/8/8/7R w - - 0 1"));
    EXPECT_EQ(bestMoveLine(pos, parseMove("h1h7", pos), 0), "bestmove h1h7 ponder a8b8");
    EXPECT_EQ(bestMoveLine(pos, parseMove("h1h8", pos), 0), "bestmove h1h8");

    // No move at all: a line the GUI understands, and no ponder search after move 0.
    EXPECT_EQ(bestMoveLine(pos, 0, 0), "bestmove (none)");

    OutputCapture out;
    printBestMove(pos, parseMove("h1h7", pos), 0);
    EXPECT_EQ(out.text(), "bestmove h1h7 ponder a8b8\n");
}

TEST(Output, ResultLineEndsWithEmptyLine) {
    OutputCapture out;
    printResult("1/2-1/2", "{Fifty moves rule}");
    EXPECT_EQ(out.text(), "1/2-1/2 {Fifty moves rule}\n\n");
}

TEST(GameResultTest, Texts) {
    struct Case {
        const char* fen;
        bool finished;
        const char* result;
        const char* comment;
        int legal;
    };
    const Case cases[] = {
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", true, "1-0", "{White mates}", 0},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", true, "0-1",
         "{Black mates}", 0},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", true, "1/2-1/2", "{Stalemate}", 0},
        // Insufficient material is tested first, even when there is no legal move.
        {"k7/2K5/1B6/8/8/8/8/8 b - - 0 1", true, "1/2-1/2", "{Insufficient material}", 0},
        {"8/8/8/4k3/8/2N5/8/4K3 w - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        {"8/8/3n4/4k3/8/3B4/8/4K3 w - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        {"8/8/8/4k3/8/2N1N3/8/4K3 w - - 0 1", false, "", "", 2},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", false, "", "", 2},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false, "", "", 2},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 100 80", true, "1/2-1/2", "{Fifty moves rule}", 2},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 99 80", false, "", "", 2},
        // Mate outranks the fifty-move count.
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 90", true, "1-0", "{White mates}", 0},
        {"k7/8/8/8/8/8/r7/K1r5 w - - 0 1", false, "", "", 1},
    };
    for (const Case& c : cases) {
        Position pos;
        ASSERT_TRUE(pos.setFen(c.fen)) << c.fen;
        Move stored = 0xDEAD;
        GameResult r = gameResult(pos, stored);
        EXPECT_EQ(r.finished, c.finished) << c.fen;
        EXPECT_STREQ(r.result, c.result) << c.fen;
        EXPECT_STREQ(r.comment, c.comment) << c.fen;
        EXPECT_EQ(r.legalMoves, c.legal) << c.fen;
        if (c.legal == 0)
            EXPECT_EQ(stored, 0xDEADu) << "no legal move leaves bestMove alone";
        else
            EXPECT_NE(stored, 0xDEADu) << c.fen;
        EXPECT_EQ(pos.undoCount, 0) << c.fen;
    }
}

TEST(GameResultTest, StoredMove) {
    Position pos;
    ASSERT_TRUE(pos.setFen("k7/8/8/8/8/8/r7/K1r5 w - - 0 1"));
    Move stored = 0;
    gameResult(pos, stored);
    EXPECT_EQ(moveToUci(stored), "a1a2");  // the only legal move

    pos.setStart();
    stored = 0;
    gameResult(pos, stored);
    // The second legal move in generation order.
    MoveList list;
    generateAll(pos, list);
    Move second = 0;
    for (uint64_t i = 0, found = 0; i < list.count && found < 2; ++i)
        if (pos.makeMove(list[i])) {
            second = list[i];
            ++found;
            pos.unmakeMove();
        }
    EXPECT_EQ(stored, second);
}

TEST(GameResultTest, Threefold) {
    Position pos;
    pos.setStart();
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    Move stored = 0;
    for (const char* m : cycle)
        ASSERT_TRUE(pos.makeMove(parseMove(m, pos))) << m;
    EXPECT_FALSE(gameResult(pos, stored).finished);  // the start position twice
    for (const char* m : cycle)
        ASSERT_TRUE(pos.makeMove(parseMove(m, pos))) << m;
    GameResult r = gameResult(pos, stored);
    EXPECT_TRUE(r.finished);
    EXPECT_STREQ(r.comment, "{Threefold repetition}");
    EXPECT_STREQ(r.result, "1/2-1/2");
}

TEST(Output, ShownLineEndsWithTheGame) {
    // The line ends with the move after which a rule ends the game: the hundredth reversible
    // ply, or the third occurrence of a position. A line that no rule ends is kept whole, and
    // the position is left as it was.
    struct Case {
        const char* fen;
        std::vector<const char*> line;
        int kept;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/3R4/4K3 w - - 98 80", {"d2d3", "e5e4", "d3d4", "e4e5"}, 2},
        {"8/8/8/4k3/8/8/3R4/4K3 w - - 99 80", {"d2d3", "e5e4"}, 1},
        {"8/8/8/4k3/8/8/3R4/4K3 w - - 97 80", {"d2d3", "e5e4", "d3d4"}, 3},
        // A capture or a pawn move resets the count: the line goes on.
        {"8/8/8/4k3/8/8/3R2P1/4K3 w - - 99 80", {"g2g3", "e5e4", "d2d3", "e4e5"}, 4},
        {"8/8/8/4k3/8/4p3/4R3/4K3 w - - 99 80", {"e2e3", "e5d5", "e3e2", "d5d6"}, 4},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
         {"a1a2", "e8e7", "a2a1", "e7e8", "a1a2", "e8e7", "a2a1", "e7e8", "a1a2"},
         8},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2", "e8e7", "a2a3"}, 3},
    };
    for (const Case& c : cases) {
        Position pos;
        ASSERT_TRUE(pos.setFen(c.fen)) << c.fen;
        const uint64_t key = pos.key();
        std::vector<Move> moves;
        for (const char* text : c.line) {
            const Move m = parseMove(text, pos);
            ASSERT_NE(m, 0u) << text;
            ASSERT_TRUE(pos.makeMove(m)) << text;
            moves.push_back(m);
        }
        for (size_t i = 0; i < moves.size(); ++i)
            pos.unmakeMove();
        EXPECT_EQ(reachableLength(pos, moves.data(), int(moves.size())), c.kept) << c.fen;
        EXPECT_EQ(pos.key(), key);
        EXPECT_EQ(pos.undoCount, 0);
    }
}

}  // namespace

namespace {

TEST(WdlEstimate, SumsToAThousandAndFollowsTheScore) {
    for (const WdlModel* model : {&BuiltInWdlModel, &NetworkWdlModel})
        for (int material : {0, 3, 10, 26, 40, 64, 80}) {
            SCOPED_TRACE(material);
            SCOPED_TRACE(model == &NetworkWdlModel ? "network model" : "classical model");
            Wdl previous = wdlPerMille(-4000, material, *model);
            EXPECT_EQ(previous.win, 0);
            EXPECT_GE(previous.loss, 999);
            for (int score = -4000; score <= 4000; score += 5) {
                const Wdl w = wdlPerMille(score, material, *model);
                ASSERT_EQ(w.win + w.draw + w.loss, 1000) << score;
                ASSERT_GE(w.draw, 0) << score;
                // More for the side to move never wins less or loses more.
                ASSERT_GE(w.win, previous.win) << score;
                ASSERT_LE(w.loss, previous.loss) << score;
                previous = w;
            }
            // An equal position is a draw or either side's win alike.
            const Wdl even = wdlPerMille(0, material, *model);
            EXPECT_EQ(even.win, even.loss);
            EXPECT_GT(even.draw, 0);
            // A piece up wins far more often than it loses.
            const Wdl pieceUp = wdlPerMille(320, material, *model);
            EXPECT_GT(pieceUp.win, 4 * pieceUp.loss);
        }
}

TEST(WdlEstimate, MatesAndTablebaseResultsAreCertain) {
    const struct {
        int score;
        Wdl expected;
    } cases[] = {
        {mateIn(1), {1000, 0, 0}},    {mateIn(127), {1000, 0, 0}},   {matedIn(2), {0, 0, 1000}},
        {matedIn(128), {0, 0, 1000}}, {tbWinIn(1), {1000, 0, 0}},    {tbWinIn(128), {1000, 0, 0}},
        {tbLossIn(5), {0, 0, 1000}},  {tbLossIn(128), {0, 0, 1000}},
    };
    for (const auto& c : cases)
        for (int material : {0, 64}) {
            const Wdl w = wdlPerMille(c.score, material);
            EXPECT_EQ(w.win, c.expected.win) << c.score;
            EXPECT_EQ(w.draw, c.expected.draw) << c.score;
            EXPECT_EQ(w.loss, c.expected.loss) << c.score;
        }
}

TEST(WdlEstimate, ModelBoundsKeepTheDrawNonNegative) {
    // A model whose offset goes negative would let win and loss add up to more than one.
    const WdlModel overlapping = {{-200, 0, 0}, {50, 0, 0}};
    const WdlProbabilities p = wdlProbabilities(overlapping, 0, 30);
    EXPECT_GE(p.draw, 0);
    EXPECT_NEAR(p.win + p.draw + p.loss, 1, 1e-12);
    const Wdl w = wdlPerMille(0, 30, overlapping);
    EXPECT_EQ(w.win + w.draw + w.loss, 1000);
}

}  // namespace
