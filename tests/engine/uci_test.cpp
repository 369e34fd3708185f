// The engine process as a GUI drives it: banner, identification, options, errors in commands,
// hostile input, and how the process ends.
#include <string>
#include <vector>

#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

// A started engine whose banner has been read.
struct Engine : EngineProcess {
    explicit Engine(const std::string& program = enginePath()) : EngineProcess(program) {
        std::string banner;
        bannerRead = readLine(banner) && banner == "Drelva 2.3.1 by Halvmark";
    }
    bool bannerRead = false;

    // Everything the engine writes in answer to `line`, up to the readyok of an isready sent
    // after it (commands are handled in order, so nothing later can sneak in).
    Lines answer(const std::string& line) {
        send(line);
        send("isready");
        Lines lines = readUntil("readyok");
        if (lines.empty() || lines.back() != "readyok") return {"<no readyok>"};
        lines.pop_back();
        return lines;
    }
};

TEST(EngineProcess, BannerIsTheOnlyLineBeforeInput) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    EXPECT_TRUE(engine.drain(300).empty());
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST(EngineProcess, UciListsIdentificationAndOptions) {
    const Lines expected = {
        "id name Drelva 2.3.1 64",
        "id author Halvmark",
        "option name Hash type spin default 128 min 1 max 1048576",
        "option name Threads type spin default 1 min 1 max 1024",
        "option name SyzygyPath type string default <empty>",
        "option name SyzygyProbeDepth type spin default 1 min 1 max 128",
        "option name Ponder type check default false",
        "option name Skill Level type spin default 20 min 0 max 20",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name Move Overhead type spin default 0 min 0 max 5000",
        "option name Clear Hash type button",
        "option name UCI_Chess960 type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1500 min 800 max 2000",
        "option name UCI_ShowWDL type check default false",
        "option name Use NNUE type check default true",
        "option name EvalFile type string default <empty>",
        "uciok",
    };
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send("uci");
    EXPECT_EQ(engine.readUntil("uciok"), expected);
    // The list is fixed: set options do not show in it.
    engine.send("setoption name Hash value 2");
    engine.send("uci");
    EXPECT_EQ(engine.readUntil("uciok"), expected);
}

TEST(EngineProcess, PopcntBuildNamesItself) {
#ifndef DRELVA_POPCNT_ENGINE_PATH
    GTEST_SKIP() << "this processor family has no POPCNT build";
#else
    const std::string path = popcntEnginePath();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not built";
    Engine engine(path);
    ASSERT_TRUE(engine.bannerRead);
    engine.send("uci");
    Lines lines = engine.readUntil("uciok");
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "id name Drelva 2.3.1 64 POPCNT");
#endif
}

TEST(EngineProcess, QuietLinesAndIsready) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send("isready");
    std::string line;
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "readyok");
    for (const char* quiet : {"", "   ", "xyzzy", "eval", "eval something", "GO", " isready",
                              "\tisready", "ucinewgame", "stop", "ponderhit"})
        EXPECT_EQ(engine.answer(quiet), Lines()) << "'" << quiet << "'";
}

TEST(EngineProcess, SetoptionMessages) {
    const struct {
        const char* line;
        Lines output;
    } cases[] = {
        {"setoption name Threads value 0",
         {"Unable set threads value. Make sure number is correct"}},
        {"setoption name Threads value 1025",
         {"Unable set threads value. Make sure number is correct"}},
        {"setoption name Threads value 99999999999999999999",
         {"Unable set threads value. Make sure number is correct"}},
        {"setoption name Threads value 3", {}},
        {"setoption name Threads value 1", {}},
        {"setoption name Skill Level value 25",
         {"Unable set level value. Make sure number is correct"}},
        {"setoption name Skill Level value 10", {}},
        {"setoption name Skill Level value -3", {}},
        {"setoption name Skill Level value 20", {}},
        {"setoption name Foo value 1", {"Unknown option Foo"}},
        {"setoption name My  Option value 1", {"Unknown option My Option"}},
        {"setoption name Hash", {"Fatal error: invalid parameters for setoption command"}},
        {"setoption name Hash value", {"Fatal error: invalid parameters for setoption command"}},
        {"setoption x Hash y 1", {"Fatal error: invalid parameters for setoption command"}},
        {"setoption\tname Hash value 1", {"Fatal error: invalid parameters for setoption command"}},
        // Only one of the two words needs to be in place.
        {"setoption x Hash value 1", {}},
        {"setoption name Hash x 1", {}},
        // A name without a later "value" is the one token, and the value is the fourth.
        {"setoption name Fo o value", {"Unknown option Fo"}},
        {"setoption name Ponder value true", {}},
        {"setoption name Hash value 1", {}},
        {"setoption name Hash value 16 and more", {}},
        {"setoption name SyzygyProbeDepth value 5", {}},
        {"setoption name SyzygyPath value <empty>", {}},
        {"setoption name hash value 1", {"Unknown option hash"}},
        // The analysis options; out-of-range numbers are clamped silently.
        {"setoption name MultiPV value 3", {}},
        {"setoption name MultiPV value 0", {}},
        {"setoption name MultiPV value 1000", {}},
        {"setoption name MultiPV value 1", {}},
        {"setoption name Move Overhead value 50", {}},
        // The strength options: UCI_Elo clamps, a non-number reads as 0 (so the minimum).
        {"setoption name UCI_LimitStrength value true", {}},
        {"setoption name UCI_Elo value 99999", {}},
        {"setoption name UCI_Elo value abc", {}},
        {"setoption name UCI_LimitStrength value false", {}},
        {"setoption name Move Overhead value -1", {}},
        {"setoption name Move Overhead value 0", {}},
        {"setoption name multipv value 2", {"Unknown option multipv"}},
        // A button has no value; with one, the value is ignored.
        {"setoption name Clear Hash", {}},
        {"setoption name Clear Hash value now", {}},
        {"setoption name Clear", {"Fatal error: invalid parameters for setoption command"}},
        {"setoption name Clear Hashes", {"Fatal error: invalid parameters for setoption command"}},
        {"setoption name Clear Hash x", {"Unknown option Clear"}},
    };
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    for (const auto& c : cases)
        EXPECT_EQ(engine.answer(c.line), c.output) << c.line;
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST(EngineProcess, HashThatCannotBeHadEndsTheProcess) {
    for (const char* value : {"0", "-5", "abc", "99999999999999999999"}) {
        Engine engine;
        ASSERT_TRUE(engine.bannerRead);
        engine.send(std::string("setoption name Hash value ") + value);
        std::string line;
        ASSERT_TRUE(engine.readLine(line)) << value;
        EXPECT_EQ(line, "Fatal error: unable to allocate memory for transposition table") << value;
        EXPECT_EQ(engine.waitExit(), 1) << value;
    }
}

TEST(EngineProcess, PositionErrors) {
    const struct {
        const char* line;
        Lines output;
    } cases[] = {
        {"position", {"Fatal error: invalid parameters for position command"}},
        {"position ", {"Fatal error: invalid parameters for position command"}},
        {"position xyz", {}},
        {"position startposx", {}},
        {"position fen", {"Invalid fen "}},
        {"position fen 8/8/8/8/8/8/8/K7 w - - 0 1", {"Invalid fen 8/8/8/8/8/8/8/K7 w - - 0 1"}},
        {"position fen 8/8/8/8/8/8/8/K6k   w  -  -  0 1 moves",
         {}},  // runs of spaces are one separator
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves zz a1a2", {}},
        {"position startpos moves e2e4 e7e5 e1e2 nonsense", {}},
    };
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    for (const auto& c : cases)
        EXPECT_EQ(engine.answer(c.line), c.output) << c.line;
}

// In this position White's only legal move is Kxg2, which the engine plays without a search.
const char* OnlyKxg2 = "7k/8/8/8/8/8/6q1/7K w - - 0 1";

TEST(EngineProcess, RejectedFenKeepsThePreviousPosition) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send(std::string("position fen ") + OnlyKxg2);
    engine.send("position fen 8/8/8/8/8/8/8/K7 w - - 0 1 moves a1a2");
    engine.send("go depth 3");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Invalid fen 8/8/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(lines[1].rfind("bestmove h1g2", 0), 0u) << lines[1];
}

TEST(EngineProcess, IllegalMoveTokenEndsTheMoveList) {
    // Black checks with Qg2+, then the list goes on with a move that is not legal; had the
    // engine skipped it, h1g2 would be played and the bare kings would end the game.
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send("position fen 7k/8/8/8/8/8/5q2/7K b - - 0 1 moves f2g2 e2e4 h1g2");
    engine.send("go depth 3");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("bestmove h1g2", 0), 0u) << lines[0];
}

// UCI_Chess960: castling fields with rook files are accepted only with the option on, and
// castling goes in and out as the king taking its rook. Here castling mates at once: the king
// stays on g1 and the rook goes to f1, where no ordinary rook move can take it.
TEST(EngineProcess, Chess960CastlingInAndOut) {
    const std::string mate960 = "5k2/4p1pB/8/1B6/8/8/8/6KR w H - 0 1";
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    EXPECT_EQ(engine.answer("position fen " + mate960), Lines{"Invalid fen " + mate960});
    EXPECT_EQ(engine.answer("setoption name UCI_Chess960 value true"), Lines());
    EXPECT_EQ(engine.answer("position fen " + mate960), Lines());
    engine.send("go depth 3");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "bestmove g1h1");
    EXPECT_NE(lines[lines.size() - 2].find("score mate 1"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find(" pv g1h1"), std::string::npos);

    // Both sides castle short in the moves list; then White is to move, from its own half.
    const struct {
        const char* option;
        const char* position;
    } games[] = {
        {"true", "position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1h1 e8h8"},
        {"false", "position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1 e8g8"},
    };
    for (const auto& game : games) {
        engine.send(std::string("setoption name UCI_Chess960 value ") + game.option);
        engine.send(game.position);
        engine.send("go depth 2");
        lines = engine.readUntil("bestmove");
        ASSERT_FALSE(lines.empty());
        ASSERT_GE(lines.back().size(), 13u);
        EXPECT_LE(lines.back()[10], '4') << game.position << ": " << lines.back();
    }
    // Off again, the Shredder field is refused.
    EXPECT_EQ(engine.answer("position fen " + mate960), Lines{"Invalid fen " + mate960});
}

TEST(EngineProcess, HostileInputNeverBreaksTheLoop) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    // A line of three million characters, and one of a hundred thousand junk moves.
    engine.send(std::string(3000000, 'x'));
    std::string moves = "position startpos moves";
    for (int i = 0; i < 100000; ++i)
        moves += " e2e4";
    engine.send(moves);
    // Bytes that are no text at all.
    engine.sendRaw(std::string("is\0ready\n", 9));
    engine.sendRaw(std::string("position\0fen\n", 13));
    engine.sendRaw(std::string("\x01\x02\xff\xfe\n"));
    engine.send("go wtime");
    engine.send("go movestogo");
    engine.send("position fen " + std::string(5000, '/'));
    // Windows line ends are understood.
    engine.sendRaw("isready\r\n");
    Lines lines = engine.readUntil("readyok");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok");
    const Lines expected = {"Fatal error: invalid parameters for position command",
                            "Fatal error: invalid parameters for go command",
                            "Fatal error: invalid parameters for go command",
                            "Invalid fen " + std::string(5000, '/'), "readyok"};
    EXPECT_EQ(lines, expected);
    engine.sendRaw("uci\r\n");
    Lines uci = engine.readUntil("uciok");
    ASSERT_EQ(uci.size(), 18u);
    EXPECT_EQ(uci[0], "id name Drelva 2.3.1 64");
}

TEST(EngineProcess, EndOfInputEndsTheProcess) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.closeInput();
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST(EngineProcess, EndOfInputDuringASearch) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send("go infinite");
    Lines lines = engine.readUntil("info depth 2");
    ASSERT_FALSE(lines.empty());
    engine.closeInput();
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST(EngineProcess, QuitDuringASearchPrintsNoBestmove) {
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send("setoption name Threads value 3");
    engine.send("go infinite");
    Lines lines = engine.readUntil("info depth 2");
    ASSERT_FALSE(lines.empty());
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
    for (const std::string& line : engine.drain(200))
        EXPECT_NE(line.rfind("bestmove", 0), 0u);
}

}  // namespace
