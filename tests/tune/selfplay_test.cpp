// Self-play data: the games end by the rules and by adjudication with the right result, the
// sampled positions meet the sampling rules, and drelva-util datagen writes a file the tuners
// read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
#include "tests/train/board_text.h"
#include "train/records.h"
#include "tune/positions.h"
#include "tune/selfplay.h"

namespace {

// Games whose end is known: decided by the rules at once, or too clear to play on.
TEST(SelfPlay, GamesEndWithTheRightResult) {
    // Self-play plays with the classical evaluation unless asked (as datagen does), and the
    // adjudication streaks below are set for its scores.
    const EvaluationChoice classical(false);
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

// Network data: a game's first position is kept exactly when it is quiet by the rules (side to
// move not in check, chosen move neither a capture nor a promotion, no mate score), with the
// board as it stood and the search's score for the side to move.
TEST(SelfPlay, ScoredPositionsAreTheQuietOnes) {
    // Self-play plays with the classical evaluation unless asked (as datagen does), and the
    // adjudication streaks below are set for its scores.
    const EvaluationChoice classical(false);
    const struct {
        const char* fen;
        bool kept;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"4k3/8/8/3q4/8/8/8/3QK3 w - - 0 40", false},   // Qxd5
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 40", false},    // b8=Q
        {"4k3/8/8/8/8/8/2n5/R3K3 w - - 0 40", false},   // in check
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 40", false},  // mate in one
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true},
    };
    SilentSearch search;
    SelfPlaySettings settings;
    settings.nodes = 400;
    settings.keepScored = true;
    for (const auto& c : cases) {
        uint64_t random = 3;
        const SelfPlayGame game = playSelfPlayGame(*search, c.fen, settings, random);
        EXPECT_TRUE(game.samples.empty()) << c.fen;
        Position start;
        ASSERT_TRUE(start.setFen(c.fen));
        const bool firstKept =
            !game.scored.empty() &&
            std::memcmp(game.scored[0].board, start.board, sizeof start.board) == 0 &&
            game.scored[0].side == start.side;
        EXPECT_EQ(firstKept, c.kept) << c.fen;
        for (const ScoredPosition& p : game.scored) {
            Position pos;
            ASSERT_TRUE(pos.setFen(boardFen(p.board, p.side, p.fifty))) << c.fen;
            EXPECT_FALSE(pos.inCheck()) << boardFen(p.board, p.side);
            EXPECT_LT(std::abs(p.score), NotMateLimit) << boardFen(p.board, p.side);
        }
    }
    // The start position is about level, and most positions of a game are quiet.
    uint64_t random = 3;
    const SelfPlayGame game = playSelfPlayGame(*search, cases[0].fen, settings, random);
    ASSERT_FALSE(game.scored.empty());
    EXPECT_LT(std::abs(game.scored[0].score), 150);
    EXPECT_GT(game.scored.size(), size_t(game.plies) / 3) << "most positions are quiet";
}

// Random plies lead every game elsewhere; when no walk keeps the balance, the opening itself
// is played.
TEST(SelfPlay, RandomPliesVaryTheStart) {
    SilentSearch search;
    SelfPlaySettings settings;
    settings.nodes = 200;
    settings.keepScored = true;
    settings.randomPlies = 4;
    settings.maxPlies = 1;
    const char* opening = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    Position start;
    ASSERT_TRUE(start.setFen(opening));
    std::set<std::string> starts;
    uint64_t random = 11;
    for (int i = 0; i < 12; ++i) {
        const SelfPlayGame game = playSelfPlayGame(*search, opening, settings, random);
        if (game.scored.empty()) continue;  // its first move was a capture
        const ScoredPosition& p = game.scored[0];
        EXPECT_EQ(p.side, White) << "four plies: White to move again";
        EXPECT_NE(std::memcmp(p.board, start.board, sizeof p.board), 0);
        starts.insert(boardFen(p.board, p.side));
    }
    EXPECT_GE(starts.size(), 8u);

    settings.randomMargin = -1;  // no walk passes
    for (int i = 0; i < 3; ++i) {
        const SelfPlayGame game = playSelfPlayGame(*search, opening, settings, random);
        ASSERT_EQ(game.scored.size(), 1u);
        EXPECT_EQ(std::memcmp(game.scored[0].board, start.board, sizeof start.board), 0);
    }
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

std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The network format: whole records only, as many as the summary says, each a legal quiet
// position with both kings, a score that is no mate and a result for its side to move; one
// game's records agree on who won; and a seed on one thread repeats the run byte for byte.
TEST(DatagenTool, NetworkRecordsAreQuietAndLabelled) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir.file("book.epd"))
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
        << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n";
    const std::string command = std::string(DRELVA_UTIL_PATH) + " datagen --format network" +
                                " --openings " + shellQuote(dir.file("book.epd")) +
                                " --nodes 300 --random-plies 2 --quiet --seed 5";
    const std::string text =
        run(command + " --games 4 --threads 2 --output " + shellQuote(dir.file("net.bin")));
    const size_t at = text.find("positions ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string bytes = readBytes(dir.file("net.bin"));
    ASSERT_EQ(bytes.size() % DATA_RECORD_BYTES, 0u);
    const size_t records = bytes.size() / DATA_RECORD_BYTES;
    EXPECT_EQ(records, size_t(std::atoll(text.c_str() + at + 10))) << text;
    EXPECT_GT(records, 20u);
    for (size_t i = 0; i < records; ++i) {
        DataPosition read;
        ASSERT_TRUE(decodeDataRecord(
            reinterpret_cast<const uint8_t*>(bytes.data()) + i * DATA_RECORD_BYTES, read))
            << "record " << i;
        Piece board[64] = {};
        int kings = 0;
        for (int k = 0; k < read.pieceCount; ++k) {
            board[read.square[k]] = read.piece[k];
            kings += read.piece[k] >= WhiteKing;
        }
        EXPECT_EQ(kings, 2);
        Position pos;
        ASSERT_TRUE(pos.setFen(boardFen(board, read.side))) << boardFen(board, read.side);
        EXPECT_FALSE(pos.inCheck()) << boardFen(board, read.side);
        EXPECT_LT(std::abs(read.score), NotMateLimit);
        EXPECT_LE(read.result, 2);
    }

    // One game: White's result is the same in every record.
    const std::string once = dir.file("once.bin"), again = dir.file("again.bin");
    run(command + " --games 1 --threads 1 --output " + shellQuote(once));
    run(command + " --games 1 --threads 1 --output " + shellQuote(again));
    const std::string game = readBytes(once);
    ASSERT_GE(game.size(), size_t(DATA_RECORD_BYTES));
    std::set<int> whiteResults;
    for (size_t i = 0; i < game.size(); i += DATA_RECORD_BYTES) {
        const int result = uint8_t(game[i + 26]), side = uint8_t(game[i + 27]);
        whiteResults.insert(side == White ? result : 2 - result);
    }
    EXPECT_EQ(whiteResults.size(), 1u);
    EXPECT_EQ(readBytes(again), game);

    EXPECT_NE(run(command + " --format pgn --output " + shellQuote(once)).rfind("exit status", 0),
              std::string::npos);
}

// The games can be played with the network: the same seed gives other games and scores. A
// network file that cannot be used ends the run before any game, naming the file and why.
TEST(DatagenTool, NetworkSelfPlayAndItsFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir.file("book.epd"))
        << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n";
    std::ofstream(dir.file("broken.nnue")) << "DRNN";
    const std::string command = std::string(DRELVA_UTIL_PATH) + " datagen --format network" +
                                " --openings " + shellQuote(dir.file("book.epd")) +
                                " --nodes 300 --quiet --seed 5 --games 1 --threads 1";
    const std::string classical = dir.file("classical.bin"), network = dir.file("network.bin");
    run(command + " --output " + shellQuote(classical));
    EXPECT_EQ(run(command + " --eval network --output " + shellQuote(network)).rfind("exit", 0),
              std::string::npos);
    ASSERT_GE(readBytes(network).size(), size_t(DATA_RECORD_BYTES));
    EXPECT_NE(readBytes(network), readBytes(classical));

    const std::string refused =
        run(command + " --eval network --eval-file " + shellQuote(dir.file("broken.nnue")) +
            " --output " + shellQuote(dir.file("none.bin")));
    EXPECT_EQ(refused.rfind("exit status 1", 0), 0u) << refused;
    EXPECT_NE(refused.find(dir.file("broken.nnue") + " refused: truncated"), std::string::npos)
        << refused;
    EXPECT_TRUE(readBytes(dir.file("none.bin")).empty());
    // A file without the network evaluation is a mistake in the command.
    EXPECT_EQ(run(command + " --eval-file " + shellQuote(dir.file("broken.nnue")) + " --output " +
                  shellQuote(dir.file("none.bin")))
                  .rfind("exit status 2", 0),
              0u);
}

}  // namespace
