// Geometric tables and magic sliding attacks, checked against a coordinate-based reference.
#include <random>

#include "board/attacks.h"
#include "board/bitops.h"
#include "tests/support.h"

namespace {

// Squares by (row, column), row 0 = rank 8; out-of-board coordinates give nothing.
Bitboard at(int row, int col) {
    // Off-board coordinates give an empty set, which lets stepSet OR in a step without a range
    // check and tells the ray walks where to stop.
    if (row < 0 || row > 7 || col < 0 || col > 7) return 0;
    // Square 0 is a8 and sits in the top bit, so a1, row 7 and column 0, is square 56 and bit 7.
    return 0x8000000000000000ULL >> (row * 8 + col);
}

Bitboard stepSet(int s, const int (*deltas)[2], int n) {
    Bitboard b = 0;
    for (int i = 0; i < n; i++)
        b |= at(squareRow(s) + deltas[i][0], squareColumn(s) + deltas[i][1]);
    return b;
}

// Row and column steps of the eight directions, in the table's direction order.
const int DirectionSteps[8][2] = {{0, 1},  {-1, 1}, {-1, 0}, {-1, -1},
                                  {0, -1}, {1, -1}, {1, 0},  {1, 1}};

// Walks square by square to a blocker or the board edge: slow, but it needs none of the masks or
// magics it is used to check.
Bitboard referenceSlide(int s, Bitboard occ, bool diagonal) {
    Bitboard b = 0;
    // Straight directions have even numbers in DirectionSteps and diagonals odd ones, so steps of
    // two from 0 or 1 pick one kind.
    for (int d = diagonal ? 1 : 0; d < 8; d += 2) {
        int r = squareRow(s), c = squareColumn(s);
        for (;;) {
            r += DirectionSteps[d][0];
            c += DirectionSteps[d][1];
            Bitboard t = at(r, c);
            if (!t) break;
            b |= t;
            // The blocker is added before the walk stops, whatever its colour, because a slider
            // attacks the first piece it meets.
            if (t & occ) break;
        }
    }
    return b;
}

// The digit counts down from '8' and the letter up from 'a': "b7" gives row 1, column 1, which is
// square 9.
Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names)
        b |= at('8' - n[1], n[0] - 'a');
    return b;
}

TEST(Attacks, StepTablesMatchCoordinates) {
    const int knight[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2},
                              {1, -2},  {1, 2},  {2, -1},  {2, 1}};
    const int king[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    const int whitePawn[2][2] = {{-1, -1}, {-1, 1}};
    const int blackPawn[2][2] = {{1, -1}, {1, 1}};
    const int sides[6][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}};
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(SquareBB[s], 0x8000000000000000ULL >> s);
        EXPECT_EQ(KnightAttacks[s], stepSet(s, knight, 8)) << s;
        EXPECT_EQ(KingAttacks[s], stepSet(s, king, 8)) << s;
        EXPECT_EQ(PawnAttacks[s][White], stepSet(s, whitePawn, 2)) << s;
        EXPECT_EQ(PawnAttacks[s][Black], stepSet(s, blackPawn, 2)) << s;
        EXPECT_EQ(PawnNeighbours[s], stepSet(s, sides, 6)) << s;
        EXPECT_EQ(RelativeSquare[White][s], s);
        // Flipping the three row bits mirrors the board top to bottom: a7 is square 8, and 8 ^ 56
        // = 48 is a2.
        EXPECT_EQ(RelativeSquare[Black][s], s ^ 56);
    }
}

TEST(Attacks, RaysAndBetweenMatchCoordinates) {
    for (int s = 0; s < 64; s++) {
        // Starts empty, so a pair with no common line, or a square paired with itself, is expected
        // to have nothing in between.
        Bitboard expectedBetween[64] = {};
        for (int d = 0; d < 8; d++) {
            Bitboard ray = 0;
            int r = squareRow(s), c = squareColumn(s);
            for (;;) {
                r += DirectionSteps[d][0];
                c += DirectionSteps[d][1];
                Bitboard t = at(r, c);
                if (!t) break;
                // The ray is stored before t joins it, so the target stays out: going south-east
                // from a8, b7 gets an empty set and c6 gets just b7.
                expectedBetween[lsbSquare(t)] = ray;
                ray |= t;
            }
            EXPECT_EQ(Ray[s][d], ray) << s << " dir " << d;
        }
        for (int t = 0; t < 64; t++)
            ASSERT_EQ(Between[s][t], expectedBetween[t]) << s << "," << t;
        EXPECT_EQ(RookEmpty[s], referenceSlide(s, 0, false));
        EXPECT_EQ(BishopEmpty[s], referenceSlide(s, 0, true));
    }
}

TEST(Attacks, NamedEdgeCases) {
    EXPECT_EQ(Between[0][63], squares({"b7", "c6", "d5", "e4", "f3", "g2"}));
    EXPECT_EQ(Between[0][17], 0u);   // a8-b6: no common line
    EXPECT_EQ(Between[60][52], 0u);  // e1-e2: adjacent
    EXPECT_EQ(Between[27][27], 0u);
    EXPECT_EQ(Ray[56][North], squares({"a2", "a3", "a4", "a5", "a6", "a7", "a8"}));
    EXPECT_EQ(Ray[56][West], 0u);
    // A pawn on the a-file or h-file has a single capture square; a second bit here would mean a
    // step wrapped round the board edge.
    EXPECT_EQ(PawnAttacks[48][White], squares({"b3"}));
    EXPECT_EQ(PawnAttacks[15][Black], squares({"g6"}));
    EXPECT_EQ(PawnNeighbours[48], squares({"b1", "b2", "b3"}));

    Bitboard a1Empty = rookAttacks(56, 0);
    EXPECT_EQ(popCount(a1Empty), 14);
    EXPECT_EQ(a1Empty, (0x8080808080808080ULL | 0xFFULL) & ~SquareBB[56]);
    Bitboard withA4 = rookAttacks(56, squares({"a4"}));
    EXPECT_EQ(withA4, squares({"a2", "a3", "a4", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    EXPECT_EQ(bishopAttacks(35, ~0ULL), squares({"c5", "e5", "c3", "e3"}));
    // On a full board a slider stops at the adjacent square, so the queen on d4 covers just the
    // king's eight squares.
    EXPECT_EQ(queenAttacks(35, ~0ULL), KingAttacks[35]);
}

TEST(Attacks, MaskSizesShiftsAndOffsets) {
    const int bishopRows[8][8] = {{6, 5, 5, 5, 5, 5, 5, 6}, {5, 5, 5, 5, 5, 5, 5, 5},
                                  {5, 5, 7, 7, 7, 7, 5, 5}, {5, 5, 7, 9, 9, 7, 5, 5},
                                  {5, 5, 7, 9, 9, 7, 5, 5}, {5, 5, 7, 7, 7, 7, 5, 5},
                                  {5, 5, 5, 5, 5, 5, 5, 5}, {6, 5, 5, 5, 5, 5, 5, 6}};
    int bishopTotal = 0, rookTotal = 0;
    for (int s = 0; s < 64; s++) {
        int row = squareRow(s), col = squareColumn(s);
        bool edgeRow = row == 0 || row == 7, edgeCol = col == 0 || col == 7;
        // With the edges left out, an inner square has five relevant squares in its row and five
        // in its column; standing on an edge line adds one. So b7 has 10, b8 has 11 and a8 has 12.
        int rookBits = 10 + edgeRow + edgeCol;
        EXPECT_EQ(BishopBits[s], bishopRows[row][col]) << s;
        EXPECT_EQ(RookBits[s], rookBits) << s;
        EXPECT_EQ(popCount(BishopMask[s]), BishopBits[s]);
        EXPECT_EQ(popCount(RookMask[s]), RookBits[s]);
        EXPECT_EQ(BishopShift[s], 64 - BishopBits[s]);
        EXPECT_EQ(RookShift[s], 64 - RookBits[s]);
        // The tables are packed in square order: an offset is the sum of 1 << bits over the
        // squares before it, so the 6 bishop bits of a8 put b8 at 64.
        EXPECT_EQ(BishopOffset[s], bishopTotal);
        EXPECT_EQ(RookOffset[s], rookTotal);
        bishopTotal += 1 << BishopBits[s];
        rookTotal += 1 << RookBits[s];
        // The masks leave out the edge square of each ray and the square itself.
        EXPECT_EQ(BishopMask[s] & ~BishopEmpty[s], 0u);
        EXPECT_EQ(RookMask[s] & ~RookEmpty[s], 0u);
    }
    // Four squares of 6 bits, 44 of 5, twelve of 7 and four of 9 give 256 + 1408 + 1536 + 2048.
    EXPECT_EQ(bishopTotal, 5248);
    EXPECT_EQ(rookTotal, 102400);
}

TEST(Attacks, MagicLookupsMatchSlowWalkOnRandomBoards) {
    // The fixed seed repeats the same boards on each run, so a failure can be reproduced.
    std::mt19937_64 rng(12345);
    for (int s = 0; s < 64; s++) {
        for (int i = 0; i < 400; i++) {
            Bitboard occ = rng();
            if (i % 4 == 1) occ &= rng();          // about a quarter of the squares
            if (i % 4 == 2) occ &= rng() & rng();  // sparse
            if (i % 4 == 3) occ |= rng();          // dense
            ASSERT_EQ(bishopAttacks(s, occ), referenceSlide(s, occ, true)) << s << " " << occ;
            ASSERT_EQ(rookAttacks(s, occ), referenceSlide(s, occ, false)) << s << " " << occ;
        }
        ASSERT_EQ(rookAttacks(s, 0), RookEmpty[s]);
        ASSERT_EQ(bishopAttacks(s, 0), BishopEmpty[s]);
    }
}

}  // namespace
