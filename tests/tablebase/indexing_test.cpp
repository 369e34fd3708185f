// The fixed index tables and the index functions on hand-placed positions.
#include <set>

#include "tablebase/indexing.h"
#include "tests/tablebase/tb_support.h"

namespace {

struct IndexTables : ::testing::Test {
    void SetUp() override { buildIndexTables(); }
};

int sq(int row, int column) { return 8 * row + column; }

// Layout of a pawnless table with the given codes and order value.
IndexLayout pieceLayout(std::vector<uint8_t> codes, int encType, int order) {
    IndexLayout layout{};
    for (size_t i = 0; i < codes.size(); i++)
        layout.pieces[i] = codes[i];
    EXPECT_TRUE(setupPieceIndex(layout, int(codes.size()), encType, order));
    return layout;
}

}  // namespace

TEST_F(IndexTables, KingPairIndex) {
    // First king on (0,1): the six squares at or next to it are impossible, the rest 0..57.
    const std::set<int> blocked = {0, 1, 2, 8, 9, 10};
    int expected = 0;
    for (int t = 0; t < 64; t++) {
        if (blocked.count(t))
            EXPECT_EQ(KingPairIndex[0][t], -1) << t;
        else
            EXPECT_EQ(KingPairIndex[0][t], expected++) << t;
    }
    EXPECT_EQ(expected, 58);

    // 462 valid entries, all distinct, the largest 461; row 6 (king on a1) as described.
    std::set<int> values;
    int valid = 0;
    for (auto& row : KingPairIndex)
        for (int16_t v : row)
            if (v >= 0) {
                valid++;
                values.insert(v);
            }
    EXPECT_EQ(valid, 462);
    EXPECT_EQ(values.size(), 462u);
    EXPECT_EQ(*values.rbegin(), 461);
    EXPECT_EQ(KingPairIndex[6][sq(0, 2)], 339);
    EXPECT_EQ(KingPairIndex[6][sq(2, 2)], 441);
    EXPECT_EQ(KingPairIndex[6][sq(7, 7)], 446);
    EXPECT_EQ(KingPairIndex[6][sq(1, 0)], -1);  // below the diagonal: never the second king
}

TEST_F(IndexTables, PawnTables) {
    const int twistRow1[8] = {47, 35, 23, 11, 10, 22, 34, 46};
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(PawnTwist[sq(1, c)], twistRow1[c]) << c;
    for (int j = 0; j < 24; j++)
        EXPECT_EQ(PawnIndex[0][j], uint64_t(j % 6)) << j;
    for (int f = 0; f < 4; f++)
        EXPECT_EQ(PawnFactor[0][f], 6u) << f;
    // Two leading pawns on file a: the second one anywhere with a smaller twist.
    EXPECT_EQ(PawnIndex[1][1], Binomial[0][PawnTwist[sq(1, 0)]]);
    EXPECT_EQ(PawnFileIndex[sq(3, 6)], 6 * 1 + 2);
    EXPECT_EQ(Binomial[1][5], 10u);
    EXPECT_EQ(Binomial[4][4], 0u);
}

TEST_F(IndexTables, SymmetryTables) {
    struct Case {
        int t, off, transpose, triangle, lower, diagonal;
    };
    const Case cases[] = {
        {sq(0, 0), 0, sq(0, 0), 6, 28, 0},  {sq(0, 1), -1, sq(1, 0), 0, 0, 0},
        {sq(1, 0), 1, sq(0, 1), 0, 0, 0},   {sq(3, 3), 0, sq(3, 3), 9, 31, 3},
        {sq(7, 0), 1, sq(0, 7), 6, 6, 15},  {sq(2, 3), -1, sq(3, 2), 5, 13, 0},
        {sq(6, 7), -1, sq(7, 6), 0, 27, 0}, {sq(7, 7), 0, sq(7, 7), 6, 35, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(OffDiagonal[c.t], c.off);
        EXPECT_EQ(Transpose[c.t], c.transpose);
        EXPECT_EQ(Triangle[c.t], c.triangle);
        EXPECT_EQ(LowerIndex[c.t], c.lower);
        EXPECT_EQ(DiagonalIndex[c.t], c.diagonal);
    }
}

TEST_F(IndexTables, TableSizes) {
    // KQvK: three unique pieces make the one leading group; no other order exists.
    EXPECT_EQ(pieceLayout({0x6, 0x5, 0xE}, 0, 0).tableSize, 31332u);
    IndexLayout beyond{};
    beyond.pieces[0] = 0x6, beyond.pieces[1] = 0x5, beyond.pieces[2] = 0xE;
    EXPECT_FALSE(setupPieceIndex(beyond, 3, 0, 1));
    // KRRvK with the kings leading: a pair of rooks on the 62 squares left.
    IndexLayout krr = pieceLayout({0x6, 0xE, 0x4, 0x4}, 2, 0);
    EXPECT_EQ(krr.tableSize, 462u * 1891u);
    EXPECT_EQ(krr.groupSize[2], 2);
    // Order 1 puts the leading group after the rooks.
    IndexLayout late = pieceLayout({0x6, 0xE, 0x4, 0x4}, 2, 1);
    EXPECT_EQ(late.factor[2], 1u);
    EXPECT_EQ(late.factor[0], 1891u);
    // An order that names no group is refused.
    IndexLayout bad{};
    bad.pieces[0] = 0x6, bad.pieces[1] = 0xE, bad.pieces[2] = 0x4;
    EXPECT_FALSE(setupPieceIndex(bad, 3, 0, 5));

    // KPvK on file a: six pawn squares times the 62 * 63 placements of the kings.
    IndexLayout kp{};
    kp.pieces[0] = 0x1, kp.pieces[1] = 0x6, kp.pieces[2] = 0xE;
    const uint8_t pawns[2] = {1, 0};
    ASSERT_TRUE(setupPawnIndex(kp, 3, pawns, 0, 0, 15));
    EXPECT_EQ(kp.tableSize, 6u * 63u * 62u);
    EXPECT_FALSE(setupPawnIndex(kp, 3, pawns, 0, 0, 1));  // a second order without pawns
}

TEST_F(IndexTables, EncodePieceRanges) {
    IndexLayout kqk = pieceLayout({0x6, 0x5, 0xE}, 0, 0);
    struct Case {
        uint8_t squares[3];
        uint64_t low, high;  // the range the index must fall in
    };
    const Case cases[] = {
        {{uint8_t(sq(0, 1)), uint8_t(sq(3, 3)), uint8_t(sq(5, 6))}, 0, 23436},
        {{uint8_t(sq(1, 1)), uint8_t(sq(0, 4)), uint8_t(sq(5, 6))}, 23436, 30380},
        {{uint8_t(sq(0, 0)), uint8_t(sq(2, 2)), uint8_t(sq(6, 1))}, 30380, 31164},
        // All three on the long diagonal: the last range.
        {{uint8_t(sq(0, 0)), uint8_t(sq(2, 2)), uint8_t(sq(5, 5))}, 31164, 31332},
    };
    for (const Case& c : cases) {
        uint8_t p[3] = {c.squares[0], c.squares[1], c.squares[2]};
        uint64_t index = encodePiece(kqk, 3, 0, p);
        EXPECT_GE(index, c.low);
        EXPECT_LT(index, c.high);
    }
    // Mirror images of one placement share their index.
    uint8_t a[3] = {uint8_t(sq(1, 2)), uint8_t(sq(4, 4)), uint8_t(sq(6, 0))};
    uint8_t b[3] = {uint8_t(sq(6, 5)), uint8_t(sq(3, 3)), uint8_t(sq(1, 7))};  // rotated
    uint8_t c[3] = {uint8_t(sq(2, 1)), uint8_t(sq(4, 4)), uint8_t(sq(0, 6))};  // transposed
    uint64_t ia = encodePiece(kqk, 3, 0, a);
    EXPECT_EQ(encodePiece(kqk, 3, 0, b), ia);
    EXPECT_EQ(encodePiece(kqk, 3, 0, c), ia);

    // Adjacent kings cannot be indexed.
    IndexLayout krr = pieceLayout({0x6, 0xE, 0x4, 0x4}, 2, 0);
    uint8_t adjacent[4] = {uint8_t(sq(0, 1)), uint8_t(sq(1, 1)), uint8_t(sq(5, 5)),
                           uint8_t(sq(6, 6))};
    EXPECT_EQ(encodePiece(krr, 4, 2, adjacent), UINT64_MAX);
}

TEST_F(IndexTables, EveryPawnlessPlacementIndexesInsideTheTable) {
    // KRRvK: every legal placement maps below the table size, and with the rooks exchanged
    // to the same index.
    IndexLayout krr = pieceLayout({0x6, 0xE, 0x4, 0x4}, 2, 0);
    uint64_t maxIndex = 0;
    for (int wk = 0; wk < 64; wk++)
        for (int bk = 0; bk < 64; bk++) {
            if (std::abs((wk >> 3) - (bk >> 3)) <= 1 && std::abs((wk & 7) - (bk & 7)) <= 1)
                continue;
            for (int r1 = 0; r1 < 64; r1 += 5) {
                int r2 = (r1 * 7 + 11) % 64;
                if (r1 == r2 || r1 == wk || r1 == bk || r2 == wk || r2 == bk) continue;
                uint8_t p[4] = {uint8_t(wk), uint8_t(bk), uint8_t(r1), uint8_t(r2)};
                uint8_t q[4] = {uint8_t(wk), uint8_t(bk), uint8_t(r2), uint8_t(r1)};
                uint64_t i = encodePiece(krr, 4, 2, p);
                ASSERT_LT(i, krr.tableSize);
                ASSERT_EQ(encodePiece(krr, 4, 2, q), i);
                maxIndex = std::max(maxIndex, i);
            }
        }
    EXPECT_GT(maxIndex, krr.tableSize / 2);
}

TEST_F(IndexTables, PawnFileAndIndex) {
    // The leading pawn is the one nearest the a/h edge, lowest rank first; files fold.
    uint8_t p[5] = {uint8_t(sq(3, 3)), uint8_t(sq(2, 6)), uint8_t(sq(5, 1)), 0, 0};
    EXPECT_EQ(pawnFileOf(3, p), 1);  // g3 (folded to file 1) before b6 (also 1, higher rank)
    EXPECT_EQ(p[0], sq(2, 6));

    IndexLayout kp{};
    kp.pieces[0] = 0x1, kp.pieces[1] = 0x6, kp.pieces[2] = 0xE;
    const uint8_t pawns[2] = {1, 0};
    ASSERT_TRUE(setupPawnIndex(kp, 3, pawns, 0, 0, 15));
    uint8_t left[3] = {uint8_t(sq(4, 0)), uint8_t(sq(0, 2)), uint8_t(sq(7, 7))};
    uint8_t right[3] = {uint8_t(sq(4, 7)), uint8_t(sq(0, 5)), uint8_t(sq(7, 0))};  // mirrored
    uint64_t i = encodePawn(kp, 3, pawns, left);
    EXPECT_LT(i, kp.tableSize);
    EXPECT_EQ(encodePawn(kp, 3, pawns, right), i);
    // The pawns lead with factor 1: pawn on row 4 of the a-file is the fourth of six.
    EXPECT_EQ(kp.factor[0], 1u);
    EXPECT_EQ(i % 6, 3u);
}
