// The command loop's pieces that need no running engine: recognition, tokens, numbers, go
// limits, and the position command on search objects in this process.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "board/notation.h"
#include "control/threads.h"
#include "control/timeman.h"
#include "engine/commands.h"
#include "engine/parsing.h"
#include "tests/support.h"

namespace {

using Tokens = std::vector<std::string>;

// A command is recognized by its beginning alone, so "goxyz" counts as go. Since "ucinewgame" also
// begins with "uci", the longer word has to be tried before the shorter one, or a new game would
// be answered as uci.
TEST(CommandRecognition, FirstMatchingWordAtTheStartWins) {
    const struct {
        // A std::string built with an explicit length, so that the last two cases can carry a zero
        // byte. From a plain literal, "go\0x" would be cut down to "go" and "\0go" to nothing.
        std::string line;
        Command command;
    } cases[] = {
        {"go", Command::Go},
        {"goxyz", Command::Go},
        {"go depth 3", Command::Go},
        {"position startpos", Command::Position},
        {"setoption name Hash value 1", Command::SetOption},
        {"isready", Command::IsReady},
        {"stop", Command::Stop},
        {"ponderhit", Command::PonderHit},
        {"quit", Command::Quit},
        {"ucinewgame", Command::NewGame},
        {"uci", Command::Uci},
        {"ucix", Command::Uci},
        {"tune", Command::Tune},
        {"eval", Command::Eval},
        {"", Command::None},
        {"   ", Command::None},
        {" go", Command::None},  // the word must stand at position 0
        {"Go", Command::None},
        {"g", Command::None},
        {"xyzzy", Command::None},
        {std::string("go\0x", 4), Command::Go},
        {std::string("\0go", 3), Command::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognizeCommand(c.line), c.command) << c.line;
}

// The second argument is a set of single characters, any of which separates tokens. Runs of
// separators, and separators at either end, yield no empty tokens: "a;b;;c;" gives three.
TEST(Tokenize, SplitsAtSpacesOnly) {
    const struct {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {"     ", {}},
        {"go", {"go"}},
        {"  go   depth  5  ", {"go", "depth", "5"}},
        {"go\tdepth 5", {"go\tdepth", "5"}},  // tabs are ordinary characters
        {"a b", {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenize(c.line, " "), c.tokens) << c.line;
    EXPECT_EQ(tokenize("a;b;;c;", ";"), (Tokens{"a", "b", "c"}));
    EXPECT_EQ(tokenize("a b;c", " ;"), (Tokens{"a", "b", "c"}));
}

// Leading white space and one sign are accepted, reading stops at the first character that is no
// digit, and values outside 32 bits are held at the nearest end of the range. Text without digits
// gives 0, so a caller can't tell "abc" from "0".
TEST(ParseInteger, ReadsLikeTheCLibraryWithoutOverflow) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"\t 7", 7},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

TEST(ParseGoLimits, KeywordsAndTheirValues) {
    struct Case {
        const char* line;
        // The side to move, which decides whether wtime or btime becomes myTime and which of the
        // two increments is used.
        bool white;
        SearchLimits expected;
    };
    // Expected records go through the same computeTimeBudget as the parser's result. The cases
    // thus check which keyword fills which field, while the budget arithmetic has its own worked
    // values in the TimeBudget tests.
    auto limits = [](auto change) {
        SearchLimits l;
        change(l);
        computeTimeBudget(l);
        return l;
    };
    // infinite, depth and movetime end the reading: "go depth 3 movetime 500" keeps only the
    // depth, and the reverse order only the move time. Numbers pass through parseInteger, so a
    // depth of -1 wraps to 4294967295 in the unsigned field, a huge node count is held at
    // INT32_MAX, and "x" becomes 0, which means no limit.
    const Case cases[] = {
        {"go", true, limits([](SearchLimits&) {})},
        {"go infinite", true, limits([](SearchLimits& l) { l.infinite = true; })},
        {"go depth 7", true, limits([](SearchLimits& l) { l.depthLimit = 7; })},
        {"go nodes 5000", true, limits([](SearchLimits& l) { l.nodeLimit = 5000; })},
        {"go movetime 500 depth 3", true, limits([](SearchLimits& l) { l.moveTime = 500; })},
        {"go depth 3 movetime 500", true, limits([](SearchLimits& l) { l.depthLimit = 3; })},
        {"go depth 5 wtime 1000", true, limits([](SearchLimits& l) { l.depthLimit = 5; })},
        {"go infinite depth 3", true, limits([](SearchLimits& l) { l.infinite = true; })},
        {"go wtime 60000 btime 30000 winc 2000 binc 1000", true, limits([](SearchLimits& l) {
             l.myTime = 60000;
             l.oppTime = 30000;
             l.increment = 2000;
         })},
        {"go wtime 60000 btime 30000 winc 2000 binc 1000", false, limits([](SearchLimits& l) {
             // For Black the two clocks swap roles, and only binc is taken; the record has no
             // field for the opponent's increment.
             l.myTime = 30000;
             l.oppTime = 60000;
             l.increment = 1000;
         })},
        {"go wtime 60000 btime 60000 movestogo 40", true, limits([](SearchLimits& l) {
             l.myTime = 60000;
             l.oppTime = 60000;
             l.movesToGo = 40;
         })},
        // The other side's increment is passed over without its value: the value token is
        // then read as a keyword of its own, and means nothing.
        {"go binc 1000 wtime 500", true, limits([](SearchLimits& l) { l.myTime = 500; })},
        {"go winc", false, limits([](SearchLimits&) {})},
        {"go ponder wtime 1000", true, limits([](SearchLimits& l) { l.myTime = 1000; })},
        {"go depth -1", true, limits([](SearchLimits& l) { l.depthLimit = 4294967295u; })},
        {"go nodes 99999999999999", true, limits([](SearchLimits& l) { l.nodeLimit = INT32_MAX; })},
        {"go depth x", true, limits([](SearchLimits&) {})},
    };
    for (const Case& c : cases) {
        SearchLimits got;
        got.depthLimit = 99;  // the record is reset first
        ASSERT_TRUE(parseGoLimits(tokenize(c.line, " "), c.white, got)) << c.line;
        const SearchLimits& e = c.expected;
        EXPECT_EQ(got.infinite, e.infinite) << c.line;
        EXPECT_EQ(got.depthLimit, e.depthLimit) << c.line;
        EXPECT_EQ(got.nodeLimit, e.nodeLimit) << c.line;
        EXPECT_EQ(got.moveTime, e.moveTime) << c.line;
        EXPECT_EQ(got.myTime, e.myTime) << c.line;
        EXPECT_EQ(got.oppTime, e.oppTime) << c.line;
        EXPECT_EQ(got.increment, e.increment) << c.line;
        EXPECT_EQ(got.movesToGo, e.movesToGo) << c.line;
        // The parser fills in the budget as well, so both limits have to agree even in the cases
        // without a clock.
        EXPECT_EQ(got.softLimit, e.softLimit) << c.line;
        EXPECT_EQ(got.hardLimit, e.hardLimit) << c.line;
    }
}

TEST(ParseGoLimits, KeywordWithoutItsValueFails) {
    // All of these are parsed for White. Both clocks need a value whichever side is to move, but
    // only the side's own increment does: "go winc" fails here, while the test above accepts it
    // for Black.
    for (const char* line : {"go wtime", "go btime", "go movestogo", "go depth", "go nodes",
                             "go movetime", "go wtime 1000 btime", "go winc", "go mate"}) {
        SearchLimits got;
        EXPECT_FALSE(parseGoLimits(tokenize(line, " "), true, got)) << line;
    }
    SearchLimits got;
    // The mirrored case: binc is Black's own increment, so here its missing value is an error.
    EXPECT_FALSE(parseGoLimits(tokenize("go binc", " "), false, got));
}

TEST(ParseGoLimits, MateCombinesWithTheOtherLimits) {
    const struct {
        const char* line;
        // Zero means that no mate was asked for, either because the word was never reached or
        // because 0 was given.
        uint32_t mate;
        bool untilStopped;  // nothing but the mate or a stop ends it
    } cases[] = {
        {"go mate 3", 3, true},
        {"go mate 3 depth 9", 3, false},
        {"go wtime 1000 mate 2 btime 1000", 2, false},
        {"go mate 5 nodes 100000", 5, false},
        {"go mate 1 movetime 500", 1, false},
        {"go mate 4 winc 100", 4, false},
        {"go mate 2 infinite", 2, true},
        {"go depth 9 mate 3", 0, false},  // nothing is read after depth
        {"go mate 0", 0, false},          // no mate limit: a go without limits
        {"go ponder mate 3", 3, true},
    };
    for (const auto& c : cases) {
        SearchLimits got;
        ASSERT_TRUE(parseGoLimits(tokenize(c.line, " "), true, got)) << c.line;
        EXPECT_EQ(got.mate, c.mate) << c.line;
        // Any real limit beside the mate makes the search end by itself, and an increment alone is
        // enough, as in "go mate 4 winc 100". infinite and ponder leave it open-ended.
        EXPECT_EQ(got.runsUntilStopped(), c.untilStopped) << c.line;
    }
    SearchLimits got;
    ASSERT_TRUE(parseGoLimits(tokenize("go mate 3 depth 9", " "), true, got));
    // Unlike depth, mate does not end the reading, so a limit that follows it still counts.
    EXPECT_EQ(got.depthLimit, 9u);
}

TEST(ParseGoLimits, MoveOverheadComesOffTheClock) {
    // Takes the clock with the overhead already removed, 60000 - 1000 = 59000 in the first case.
    // The expected myTime has to come from computeTimeBudget as well, because that call takes its
    // own safety margin off the stored clock.
    auto budget = [](uint32_t my, uint32_t opp, uint32_t inc) {
        SearchLimits l;
        l.myTime = my;
        l.oppTime = opp;
        l.increment = inc;
        computeTimeBudget(l);
        return l;
    };
    const struct {
        const char* line;
        bool white;
        uint32_t overhead;
        SearchLimits expected;
    } cases[] = {
        {"go wtime 60000 btime 60000", true, 1000, budget(59000, 60000, 0)},
        {"go wtime 60000 btime 30000 binc 500", false, 250, budget(29750, 60000, 500)},
        {"go wtime 60000 btime 60000", true, 0, budget(60000, 60000, 0)},
        // An overhead that swallows the clock leaves 1 ms: nothing to spend beyond depth 1.
        {"go wtime 800 btime 800 winc 1000", true, 800, budget(1, 800, 1000)},
        // Without a clock there is nothing to take it from.
        {"go winc 1000", true, 300, budget(0, 0, 1000)},
    };
    for (const auto& c : cases) {
        SearchLimits got;
        ASSERT_TRUE(parseGoLimits(tokenize(c.line, " "), c.white, got, c.overhead)) << c.line;
        EXPECT_EQ(got.myTime, c.expected.myTime) << c.line;
        EXPECT_EQ(got.softLimit, c.expected.softLimit) << c.line;
        EXPECT_EQ(got.hardLimit, c.expected.hardLimit) << c.line;
    }
    SearchLimits got;
    ASSERT_TRUE(parseGoLimits(tokenize("go wtime 500", " "), true, got, 1000));
    // 500 ms less an overhead of 1000 would be negative; the clock is held at 1 ms instead, and
    // the hard limit worked out from that is 0. The first iteration is not cut by the clock, so a
    // move is still found.
    EXPECT_EQ(got.hardLimit, 0u);
    ASSERT_TRUE(parseGoLimits(tokenize("go movetime 500", " "), true, got, 1000));
    EXPECT_EQ(got.hardLimit, 500u);  // a fixed move time is not a clock
}

// The word is looked for among all tokens, independently of parseGoLimits, so it counts even after
// depth, where that function has stopped reading. Only a whole token matches, which rules out
// "ponderx" and "goponder".
TEST(GoCommandWords, PonderAnywhereAfterGo) {
    const struct {
        const char* line;
        bool ponder;
    } cases[] = {
        {"go ponder", true},
        {"go ponder wtime 1000 btime 1000", true},
        {"go wtime 60000 btime 58352 ponder", true},
        {"go wtime 1000 ponder btime 1000", true},
        {"go depth 5 ponder", true},
        {"go", false},
        {"go wtime 1000 btime 1000", false},
        {"go infinite", false},
        {"go ponderx", false},
        {"goponder", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(goRequestsPonder(tokenize(c.line, " ")), c.ponder) << c.line;
}

TEST(GoCommandWords, SearchmovesListsLegalMovesOnly) {
    const struct {
        const char* line;
        std::vector<std::string> moves;
    } cases[] = {
        {"go searchmoves e2e4 d4 wtime 1000", {"e2e4", "d2d4"}},
        {"go depth 3 searchmoves g1f3", {"g1f3"}},
        {"go searchmoves Nf3 e2e4 Nf3 g1f3", {"g1f3", "e2e4"}},  // repeats dropped
        {"go searchmoves e7e5 e2e4", {}},  // the list ends at the first word that is no move
        {"go searchmoves", {}},
        {"go wtime 1000 e2e4", {}},
    };
    // The words are matched against the legal moves of this position, which is why e7e5 ends the
    // list with White to move, and why "d4" can be resolved to d2d4.
    Position pos;
    pos.setStart();
    for (const auto& c : cases) {
        Move moves[MAX_MOVES];
        // The returned count tells how many entries of the array are filled. "Nf3 e2e4 Nf3 g1f3"
        // is four words but two moves, kept in the order of their first mention. Zero is returned
        // both without the word searchmoves and when no legal move follows it.
        const int count = parseSearchMoves(tokenize(c.line, " "), pos, moves);
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i)
            got.push_back(moveToUci(moves[i]));
        EXPECT_EQ(got, c.moves) << c.line;
    }
}

TEST(ParseGoLimits, ClockBudgetIsComputed) {
    SearchLimits got;
    ASSERT_TRUE(parseGoLimits(tokenize("go wtime 100 btime 100", " "), true, got));
    // A clock this short is stored unchanged; the safety margin comes off longer ones only.
    EXPECT_EQ(got.myTime, 100u);
    EXPECT_EQ(got.softLimit, 2u);
    EXPECT_EQ(got.hardLimit, 10u);
    // The same record is used again: the parser resets it first, so the clock of the previous line
    // can't affect the fixed move time.
    ASSERT_TRUE(parseGoLimits(tokenize("go movetime 1000", " "), true, got));
    EXPECT_EQ(got.softLimit, 1000u);
    EXPECT_EQ(got.hardLimit, 1000u);
}

// Search objects in this process: a main one with two workers, positions set through the
// position command.
struct PositionCommandTest : ::testing::Test {
    std::unique_ptr<MainSearch> main;

    void SetUp() override {
        main = std::make_unique<MainSearch>();
        // The position has to be set before the pool is made, because new workers copy the main
        // object's game.
        main->position.setStart();
        main->threads.resize(2);
    }

    // The command returns nothing that is checked here, so a test sees a refusal only by the
    // positions staying as they were.
    void run(const std::string& line) { positionCommand(*main, tokenize(line, " ")); }

    // Every worker holds exactly the main object's game.
    void expectAllEqual() {
        // The key alone would not show a lost history: after g1f3 g8f6 f3g1 f6g8 it is that of the
        // start position again, while undoCount is 4.
        for (uint32_t k = 0; k < main->threads.workers.count; ++k) {
            const Position& w = main->threads.worker(k).position;
            EXPECT_EQ(w.key(), main->position.key()) << "worker " << k;
            EXPECT_EQ(w.undoCount, main->position.undoCount) << "worker " << k;
            EXPECT_EQ(w.side, main->position.side) << "worker " << k;
        }
    }

    // Gives the key of a position reached without any moves, to compare with one reached by
    // playing. EXPECT is used because ASSERT needs a function that returns void.
    uint64_t keyOf(const std::string& fen) {
        Position p;
        EXPECT_TRUE(p.setFen(fen));
        return p.key();
    }
};

TEST_F(PositionCommandTest, StartposWithMovesPlaysThemEverywhere) {
    run("position startpos moves e2e4 e7e5");
    EXPECT_EQ(main->position.undoCount, 2);
    EXPECT_EQ(main->position.key(),
              keyOf("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"));
    expectAllEqual();
    // SAN works as well, and a later command starts afresh.
    run("position startpos moves e4 e5 Nf3");
    // Three, not five: the two moves of the first command are gone.
    EXPECT_EQ(main->position.undoCount, 3);
    EXPECT_EQ(main->position.side, Black);
    expectAllEqual();
}

TEST_F(PositionCommandTest, FenWithMoves) {
    run("position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1b1");
    EXPECT_EQ(main->position.key(), keyOf("8/8/8/8/8/8/8/1K5k b - - 1 1"));
    // The position from the FEN has no history of its own, so the count is just the moves played
    // after it.
    EXPECT_EQ(main->position.undoCount, 1);
    expectAllEqual();
}

TEST_F(PositionCommandTest, RejectedFenKeepsEveryPositionAndSkipsTheMoves) {
    // One move is played first, so that falling back to the start position would show up in both
    // the key and the undo count.
    run("position startpos moves d2d4");
    const uint64_t before = main->position.key();
    // In turn: a missing black king, no FEN at all, a word that is no FEN, the move list straight
    // after fen, and an unknown castling letter. The last is wrong only after a complete board, so
    // nothing may be taken over before the whole FEN has been read.
    for (const char* line :
         {"position fen 8/8/8/8/8/8/8/K7 w - - 0 1 moves a1b1", "position fen", "position fen x",
          "position fen moves e7e5",
          "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1"}) {
        run(line);
        EXPECT_EQ(main->position.key(), before) << line;
        EXPECT_EQ(main->position.undoCount, 1) << line;
        EXPECT_NE(main->position.king[White], NoSquare) << line;
        EXPECT_NE(main->position.king[Black], NoSquare) << line;
        expectAllEqual();
    }
}

TEST_F(PositionCommandTest, MalformedCommandsChangeNothing) {
    run("position startpos moves g1f3");
    const uint64_t before = main->position.key();
    // The words after position have to match completely and in lower case, unlike the command word
    // itself, which recognizeCommand accepts as a mere beginning.
    for (const char* line : {"position", "position xyz", "position Startpos",
                             "position startposx moves e7e5", "position fens 8/8/8/8/8/8/8/K6k"}) {
        run(line);
        EXPECT_EQ(main->position.key(), before) << line;
        EXPECT_EQ(main->position.undoCount, 1) << line;
    }
}

TEST_F(PositionCommandTest, IllegalMoveEndsTheMoveList) {
    // e7e5 is White's turn here, so it matches nothing; the moves after it are not played.
    run("position startpos moves e2e4 e2e4 e7e5");
    // The second e2e4 finds no pawn on e2 and ends the list. e7e5 would be legal for Black now, so
    // a count of 2 would mean that the bad move had merely been skipped.
    EXPECT_EQ(main->position.undoCount, 1);
    EXPECT_EQ(main->position.side, Black);
    expectAllEqual();
    // A king move into the rook's line, and a garbage token, end the list the same way.
    const std::string fen = "position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves ";
    // e1d1 and e8d8 are played; d1d2 would step next to the rook on its own rank, so the list ends
    // with two moves.
    run(fen + "e1d1 e8d8 d1d2 d8c8");
    EXPECT_EQ(main->position.undoCount, 2);
    expectAllEqual();
    run(fen + "e1e2 e8e7");  // the king may take the unprotected rook
    EXPECT_EQ(main->position.undoCount, 2);
    run(fen + "e1d1 \x01\x02 e8d8");
    EXPECT_EQ(main->position.undoCount, 1);
    // A promotion letter on a king move makes the token invalid; it is not ignored.
    run(fen + "e1d1 e8d8q");
    EXPECT_EQ(main->position.undoCount, 1);
    expectAllEqual();
}

TEST_F(PositionCommandTest, VeryLongGameDoesNotOverrunTheUndoStack) {
    // Knights out and back, 700 times: 2800 plies, far beyond the undo stack.
    std::string line = "position startpos moves";
    for (int i = 0; i < 700; ++i)
        line += " g1f3 g8f6 f3g1 f6g8";
    run(line);
    // Old records are dropped before the stack is full, but at least HISTORY_KEEP of them stay, so
    // the count ends between the two bounds instead of at 2800.
    EXPECT_LE(main->position.undoCount, HISTORY_LIMIT);
    EXPECT_GE(main->position.undoCount, HISTORY_KEEP);
    EXPECT_EQ(main->position.key(), keyOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
                                          "0 1"));
    // The counter covers the whole game although most records are gone: it is neither worked out
    // from the kept records nor stopped at 100.
    EXPECT_EQ(main->position.fifty, 2800);
    // The kept records still show the repetitions of the game.
    EXPECT_GE(main->position.repetitions(), 3);
    expectAllEqual();
    // The game can go on after the trim.
    EXPECT_NE(parseMove("e2e4", main->position), NoMove);
}

TEST_F(PositionCommandTest, ApplyMoveTrimsEveryObjectBeforeTheLimit) {
    run("position startpos");
    int largest = 0;
    for (int ply = 0; ply < 2000; ++ply) {
        // The four knight moves repeat and return to the start position every fourth ply, so the
        // game can go on without end. Each is parsed against the current position, which playMove
        // has just changed.
        Move m = parseMove(ply % 4 == 0   ? "g1f3"
                           : ply % 4 == 1 ? "g8f6"
                           : ply % 4 == 2 ? "f3g1"
                                          : "f6g8",
                           main->position);
        ASSERT_NE(m, NoMove) << "ply " << ply;
        main->threads.playMove(m);
        // Trimming lowers the count again, so it is recorded after every ply; the value at the end
        // could hide an earlier overrun.
        largest = std::max(largest, main->position.undoCount);
    }
    EXPECT_LE(largest, HISTORY_LIMIT);
    expectAllEqual();
}

TEST_F(PositionCommandTest, NewGameResetsOnlyTheMainPosition) {
    run("position startpos moves e2e4");
    // Non-zero marks are placed in the main object and in both workers, each in a different table,
    // so the checks below show that the clearing reaches every one of them.
    main->killers[3][0] = 77;
    main->threads.worker(1).history[0][1][2] = 5;
    main->threads.worker(0).counterMoveHistory[1][2][3][4] = 9;
    newGame(*main);
    EXPECT_EQ(main->position.undoCount, 0);
    EXPECT_EQ(main->position.side, White);
    // The worker still holds the game with e2e4, so main object and workers differ between newGame
    // and the next position command, and expectAllEqual would fail here.
    EXPECT_EQ(main->threads.worker(0).position.undoCount, 1);  // workers wait for the next position
    EXPECT_EQ(main->killers[3][0], 0u);
    EXPECT_EQ(main->threads.worker(1).history[0][1][2], 0);
    EXPECT_EQ(main->threads.worker(0).counterMoveHistory[1][2][3][4], 0);
}

}  // namespace
