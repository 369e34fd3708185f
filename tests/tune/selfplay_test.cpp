// Self-play data: the games end by the rules and by adjudication with the right result, the
// sampled positions meet the sampling rules, and drelva-util datagen writes a file the tuners
// read.
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/notation.h"
#include "control/output.h"
#include "control/search.h"
#include "io/lines.h"
#include "platform/process.h"
#include "search/transposition.h"
#include "tests/control/capture.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"
#include "tune/positions.h"
#include "tune/selfplay.h"

namespace {

// Games whose end is known: decided by the rules at once, or too clear to play on.
TEST(SelfPlay, GamesEndWithTheRightResult) {
    const struct {
        const char* fen;
        double result;
        const char* ending;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 60", 1.0, "{White mates}"},            // mate in one
        {"8/8/8/8/8/6k1/5q2/7K b - - 0 60", 0.0, "{Black mates}"},            // mate in one
        {"8/8/4k3/8/8/3NK3/8/8 w - - 0 60", 0.5, "{Insufficient material}"},  // no mate possible
        {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 60", 0.5, "{Stalemate}"},
        {"r3k3/8/8/8/8/8/5PPP/6K1 w - - 0 30", 0.0, "{Black wins by adjudication}"},
        {"4k3/7r/8/8/8/8/R7/4K3 w - - 0 60", 0.5, "{Draw by adjudication}"},
    };
    SilentSearch search;
    SelfPlaySettings settings;
    settings.nodes = 2000;
    // Short streaks, so that the clear cases are decided before the game is.
    settings.winScore = 300;
    settings.winPlies = 4;
    settings.drawFromPly = 0;
    settings.drawPlies = 4;
    settings.drawScore = 30;
    for (const auto& c : cases) {
        uint64_t random = 7;
        const SelfPlayGame game = playSelfPlayGame(*search, c.fen, settings, random);
        EXPECT_EQ(game.result, c.result) << c.fen << " " << game.ending;
        EXPECT_STREQ(game.ending, c.ending) << c.fen;
        EXPECT_LE(game.plies, settings.maxPlies) << c.fen;
    }
    uint64_t random = 7;
    EXPECT_EQ(playSelfPlayGame(*search, "not a position", settings, random).plies, 0);
}

// Whole games from openings at a tiny node count: every sample is a position of the game past
// the opening plies, not in check, written as a FEN that reads back to itself.
TEST(SelfPlay, SamplesFollowTheRules) {
    SilentSearch search;
    SelfPlaySettings settings;
    settings.nodes = 300;
    settings.samplesPerGame = 10;
    const char* openings[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    };
    uint64_t random = 12345;
    int samples = 0;
    for (const char* opening : openings) {
        const SelfPlayGame game = playSelfPlayGame(*search, opening, settings, random);
        EXPECT_GT(game.plies, 0) << opening;
        EXPECT_TRUE(game.result == 0.0 || game.result == 0.5 || game.result == 1.0);
        EXPECT_LE(game.samples.size(), size_t(settings.samplesPerGame)) << opening;
        std::set<std::string> distinct(game.samples.begin(), game.samples.end());
        EXPECT_EQ(distinct.size(), game.samples.size()) << opening;
        for (const std::string& fen : game.samples) {
            Position pos;
            ASSERT_TRUE(pos.setFen(fen)) << fen;
            EXPECT_EQ(positionToFen(pos), fen);
            EXPECT_FALSE(pos.inCheck()) << fen;
            EXPECT_GE(pos.ply, settings.firstSamplePly) << fen;
        }
        samples += int(game.samples.size());
    }
    EXPECT_GT(samples, 0);
}

TEST(SelfPlay, LinesAndOpenings) {
    EXPECT_EQ(positionLine(1.0, "8/8/8/8/8/8/8/K1k5 w - - 0 1"), "1 8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(positionLine(0.5, "8/8/8/8/8/8/8/K1k5 w - - 0 1"), "= 8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(positionLine(0.0, "8/8/8/8/8/8/8/K1k5 b - - 0 1"), "0 8/8/8/8/8/8/8/K1k5 b - - 0 1");

    const struct {
        const char* line;
        const char* fen;
    } cases[] = {
        {"rnbqkbnr/p4ppp/1p1pp3/2p5/8/PP2P2N/2PP1PPP/RNBQKB1R w KQkq - 0 5",
         "rnbqkbnr/p4ppp/1p1pp3/2p5/8/PP2P2N/2PP1PPP/RNBQKB1R w KQkq - 0 5"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 hmvc 0; id \"x\";",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        // EPD move counters, in either order, among other operations
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - hmvc 2; fmvn 3;",
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"},
        {"rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - id \"y\"; fmvn 5; hmvc 1;",
         "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"},
        {"8/8/8/8/8/8/8/K1k5 b - - fmvn 40;", "8/8/8/8/8/8/8/K1k5 b - - 0 40"},
        {"8/8/8/8/8/8/8/K1k5 w - - hmvc x; fmvn 0;", "8/8/8/8/8/8/8/K1k5 w - - 0 1"},
        {"8/8/8/8/8/8/8/K1k5 w - -", "8/8/8/8/8/8/8/K1k5 w - - 0 1"},
        {"8/8/8/8/8/8/8/K1k5 w -", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openingFen(c.line), c.fen) << c.line;
}

std::string run(const std::string& command) {
    std::string text;
    const int status = runShell(command + " 2>&1", text);
    return status == 0 ? text : "exit status " + std::to_string(status) + ": " + text;
}

// The command: a few games on two threads; every line parses as the tuners read it, and the
// summary counts the lines written.
TEST(DatagenTool, WritesPositionsTheTunersRead) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    {
        std::ofstream book(dir.file("book.epd"));
        book << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
             << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n";
    }
    const std::string output = dir.file("generated.fen");
    const std::string text = run(
        std::string(DRELVA_UTIL_PATH) + " datagen --openings " + shellQuote(dir.file("book.epd")) +
        " --output " + shellQuote(output) + " --games 4 --nodes 300 --threads 2 --seed 3 --quiet");
    long long reported = -1;
    const size_t at = text.find("positions ");
    ASSERT_NE(at, std::string::npos) << text;
    reported = std::atoll(text.c_str() + at + 10);
    EXPECT_NE(text.find("games 4,"), std::string::npos) << text;

    std::ifstream in(output);
    long long lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        ASSERT_GE(line.size(), 3u) << line;
        EXPECT_NE(std::string("10=").find(line[0]), std::string::npos) << line;
        EXPECT_EQ(line[1], ' ') << line;
        Position pos;
        EXPECT_TRUE(pos.setFen(line.substr(2))) << line;
    }
    EXPECT_EQ(lines, reported);
    EXPECT_GT(lines, 0);
    // The tuners' reader takes every line (no repeats within so few games is not promised,
    // so compare with the distinct texts).
    std::ifstream again(output);
    std::set<std::string> distinct;
    for (std::string line; std::getline(again, line);)
        distinct.insert(line.substr(2));
    EXPECT_EQ(loadPositions(output).size(), distinct.size());

    EXPECT_NE(run(std::string(DRELVA_UTIL_PATH) + " datagen --output " + shellQuote(output))
                  .rfind("exit status", 0),
              std::string::npos);
    EXPECT_NE(run(std::string(DRELVA_UTIL_PATH) + " datagen --openings " +
                  shellQuote(dir.file("missing.epd")) + " --output " + shellQuote(output))
                  .rfind("exit status", 0),
              std::string::npos);
}

}  // namespace
