// Perft over the shared suite: every rule of move generation and make/unmake at once.
#include <fstream>
#include <sstream>

#include "board/bitops.h"
#include "board/perft.h"
#include "tests/board/board_helpers.h"
#include "tests/support.h"

namespace {

// Counts up to this many leaves per entry keep the run short; drelva-util perft --epd
// checks the whole suite.
constexpr uint64_t NODE_CAP = 200000;

TEST(Perft, StandardSuite) {
    REQUIRE_SHARED_FILE(path, "perft/standard.epd");
    std::ifstream in(path);
    std::string line;
    int checked = 0, positions = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream fields(line);
        std::string fen, entry;
        std::getline(fields, fen, ';');
        Position pos;
        ASSERT_TRUE(pos.setFen(fen)) << fen;
        positions++;
        while (std::getline(fields, entry, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            ASSERT_EQ(std::sscanf(entry.c_str(), " D%d %llu", &depth, &expected), 2) << entry;
            if (expected > NODE_CAP) continue;
            EXPECT_EQ(perft(pos, depth), expected) << fen << " depth " << depth;
            checked++;
        }
        EXPECT_EQ(pos.undoCount, 0);
    }
    EXPECT_EQ(positions, 47);
    EXPECT_GT(checked, 150);
}

// A sample of the Chess960 suite: every eighth start position and every other position from
// random play (partial rights, castled kings, rooks on every file).
TEST(Perft, Chess960SuiteSample) {
    REQUIRE_SHARED_FILE(path, "perft/chess960.epd");
    std::ifstream in(path);
    std::string line;
    int checked = 0, positions = 0, castlings = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const int index = positions++;
        if (index < 960 ? index % 8 != 0 : index % 2 != 0) continue;
        std::stringstream fields(line);
        std::string fen, entry;
        std::getline(fields, fen, ';');
        Position pos;
        ASSERT_TRUE(pos.setFen(fen, true)) << fen;
        castlings += popCount(pos.castling);
        while (std::getline(fields, entry, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            ASSERT_EQ(std::sscanf(entry.c_str(), " D%d %llu", &depth, &expected), 2) << entry;
            if (expected > NODE_CAP) continue;
            EXPECT_EQ(perft(pos, depth), expected) << fen << " depth " << depth;
            checked++;
        }
        EXPECT_EQ(pos.undoCount, 0);
    }
    EXPECT_EQ(positions, 1110);
    EXPECT_GT(checked, 500);
    EXPECT_GT(castlings, 500);
}

TEST(Perft, ShallowCountsFromTheStart) {
    Position pos;
    pos.setStart();
    const uint64_t expected[] = {1, 20, 400, 8902, 197281};
    for (int d = 0; d < 5; d++)
        EXPECT_EQ(perft(pos, d), expected[d]) << d;
}

}  // namespace
