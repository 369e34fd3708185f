// Bit primitives and hashing keys.
#include <algorithm>
#include <random>
#include <vector>

#include "board/bitops.h"
#include "board/keys.h"
#include "board/position.h"
#include "tests/support.h"

namespace {

// Tests the 64 bits one by one, so it serves as a reference that shares nothing with popCount.
int naivePopCount(Bitboard b) {
    int n = 0;
    for (int i = 0; i < 64; i++)
        n += int((b >> i) & 1);
    return n;
}

TEST(PopCount, EdgeWordsAndRandomWords) {
    EXPECT_EQ(popCount(0), 0);
    EXPECT_EQ(popCount(~0ULL), 64);
    EXPECT_EQ(popCount(0x8000000000000000ULL), 1);
    EXPECT_EQ(popCount(0x8080808080808080ULL), 8);
    EXPECT_EQ(popCount(0xFF000000000000FFULL), 16);
    EXPECT_EQ(popCount(0x7FFFFFFFFFFFFFFFULL), 63);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; i++) {
        // Dense and sparse words alike.
        Bitboard b = rng();
        // ANDing three random words leaves about one bit in eight set, and ORing three about seven
        // in eight; the untouched words stay near half.
        if (i % 3 == 1) b &= rng() & rng();
        if (i % 3 == 2) b |= rng() | rng();
        ASSERT_EQ(popCount(b), naivePopCount(b)) << std::hex << b;
    }
}

// Bits count up while squares count down: bit n is square 63 - n, so 0x0100, which is bit 8, gives
// 55.
TEST(LsbSquare, SingleBitsGiveTheirSquare) {
    EXPECT_EQ(lsbSquare(1), 63);
    EXPECT_EQ(lsbSquare(0x8000000000000000ULL), 0);
    EXPECT_EQ(lsbSquare(0x0100), 55);
    for (int s = 0; s < 64; s++) {
        Bitboard single = 0x8000000000000000ULL >> s;
        ASSERT_EQ(lsbSquare(single), s);
        // Higher bits do not disturb the scan.
        ASSERT_EQ(lsbSquare(single | (~0ULL << (63 - s))), s);
    }
}

TEST(LsbSquare, IterationVisitsHighSquaresFirst) {
    Bitboard b = 0x81;  // a1 and h1
    std::vector<int> order;
    // The loop ends only because popSquare clears the bit it returns; h1 is the lowest bit and
    // comes out first.
    while (b)
        order.push_back(popSquare(b));
    EXPECT_EQ(order, (std::vector<int>{63, 56}));

    Bitboard all = ~0ULL;
    int expected = 63;
    while (all)
        ASSERT_EQ(popSquare(all), expected--);
    // The countdown ends at -1 only if exactly 64 squares came out, from 63 down to 0.
    EXPECT_EQ(expected, -1);
}

// Pins exact values, so a change in how the keys are made or in the order they are drawn fails
// here.
TEST(Keys, FirstDrawsAreFixed) {
    EXPECT_EQ(PieceKey[0][0], 0xD004159DD17F64E4ULL);
    EXPECT_EQ(PieceKey[0][2], 0x9DD40D789ADCEAAAULL);
    EXPECT_EQ(PawnKey[0][2], 0xC53C9306u);
    EXPECT_EQ(SideKey[0], 0x25948D4347BBC0E4ULL);
}

TEST(Keys, PawnKeysOnlyForPawnsAndAllOthersDistinct) {
    std::vector<uint64_t> seen;
    for (int s = 0; s < 64; s++) {
        for (int p = 0; p < 14; p++) {
            // Codes 2 and 3 are the two pawns.
            if (p == 2 || p == 3)
                EXPECT_NE(PawnKey[s][p], 0u);
            else
                EXPECT_EQ(PawnKey[s][p], 0u);
            seen.push_back(PieceKey[s][p]);
        }
    }
    for (int i = 0; i < 256; i++) {
        seen.push_back(CastleKey[i]);
        seen.push_back(EpKey[i]);
    }
    seen.push_back(SideKey[0]);
    seen.push_back(SideKey[1]);
    std::sort(seen.begin(), seen.end());
    // Sorting puts equal keys side by side, so one pass over the 1410 collected values finds a
    // repeat.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(Keys, StartPositionKeys) {
    Position pos;
    pos.setStart();
    // hash and key() give different numbers for the same position, so one cannot be used in place
    // of the other.
    EXPECT_EQ(pos.hash, 0xBB98539AC1AD1DF0ULL);
    EXPECT_EQ(pos.key(), 0x7B356A3C51F92407ULL);
    EXPECT_EQ(pos.pawnHash, 0x7746DC50u);
}

TEST(MoveWord, CastlingWordsDecode) {
    struct Case {
        Move word;
        int from, to, piece;
    } cases[] = {
        {WhiteShortCastle, 60, 62, WhiteKing},
        {WhiteLongCastle, 60, 58, WhiteKing},
        {BlackShortCastle, 4, 6, BlackKing},
        {BlackLongCastle, 4, 2, BlackKing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(moveFrom(c.word), c.from);
        EXPECT_EQ(moveTo(c.word), c.to);
        EXPECT_EQ(movePiece(c.word), c.piece);
        EXPECT_FALSE(isCapture(c.word));
        EXPECT_FALSE(isPromotion(c.word));
        // Rebuilding the word from its squares and piece, with no promotion or capture, must give
        // the same value, so a castling word carries no flag of its own.
        EXPECT_EQ(c.word, encodeMove(c.from, c.to, 0, 0, c.piece));
    }
}

}  // namespace
