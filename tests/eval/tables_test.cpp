// The (middlegame, endgame) tables derived from the weights.
#include <cstring>
#include <vector>

#include "tests/eval/helpers.h"

namespace {

// A byte copy of every derived table, to compare two derivations.
std::vector<unsigned char> snapshotTables() {
    // Each block goes in at a fixed place in a fixed order, so two snapshots compare equal only if
    // the same byte holds the same value in both.
    std::vector<unsigned char> bytes;
    auto append = [&](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    // The piece terms are rows of PieceSquare, whose black rows are derived too.
    append(PieceSquare, sizeof PieceSquare);
// The rule column of the parameter list picks one of these four macros by token pasting. PieceRule
// expands to nothing, because the PieceSquare bytes appended above already cover those terms.
#define DRELVA_APPEND_PieceRule(quantity)
// sizeof takes in the whole array here, which works only while the name is the array or object
// itself and not a pointer to it.
#define DRELVA_APPEND_PawnRule(quantity) append(&quantity, sizeof quantity);
#define DRELVA_APPEND_PlainRule(quantity) append(&quantity, sizeof quantity);
#define DRELVA_APPEND_SingleRule(quantity) append(&quantity, sizeof quantity);
#define DRELVA_APPEND_TERM(quantity, length, rule) DRELVA_APPEND_##rule(quantity)
    // Expands to one append per parameter pair whose rule is not PieceRule, so a pair added to the
    // list joins the snapshot without a change here.
    DRELVA_PARAM_PAIRS(DRELVA_APPEND_TERM)
#undef DRELVA_APPEND_TERM
    return bytes;
}

// Both halves use EXPECT, so a wrong middlegame value does not hide a wrong endgame value.
void expectPair(ScorePair expected, ScorePair actual, const char* what) {
    EXPECT_EQ(expected.mid, actual.mid) << what;
    EXPECT_EQ(expected.end, actual.end) << what;
}

}  // namespace

TEST(DerivedTables, PawnPieceSquareEntries) {
    // Squares count from a8 = 0 to h1 = 63, row by row: d7 is 1 * 8 + 3 = 11, and d2 is 6 * 8 + 3
    // = 51.
    expectPair({289, 214}, PieceSquare[WhitePawn][11], "white pawn d7");
    expectPair({-289, -214}, PieceSquare[BlackPawn][51], "black pawn d2");
    // Pawns never stand on the first and last ranks, so these entries hold the bare material of
    // 100 with no square term.
    expectPair({100, 100}, PieceSquare[WhitePawn][0], "white pawn a8");
    expectPair({100, 100}, PieceSquare[WhitePawn][63], "white pawn h1");
    expectPair({-100, -100}, PieceSquare[BlackPawn][0], "black pawn a8");
    // Codes 0 and 1 belong to no piece, and their rows must stay zero.
    expectPair({0, 0}, PieceSquare[0][10], "no piece");
    expectPair({0, 0}, PieceSquare[1][10], "code 1");
}

TEST(DerivedTables, MaterialAddedAndBlackMirrored) {
    const struct {
        Piece piece;
        const char* quantity;
        int32_t material;
    } pieces[] = {{WhiteKnight, "Knight", 310},
                  {WhiteBishop, "Bishop", 330},
                  {WhiteRook, "Rook", 500},
                  {WhiteQueen, "Queen", 1000},
                  {WhiteKing, "King", 20000}};
    for (const auto& p : pieces) {
        // The offset is where the 64 square values of this parameter begin in Weights, so mid + s
        // is the value for square s.
        const int32_t mid = paramOffset((std::string("Mid_") + p.quantity).c_str());
        const int32_t end = paramOffset((std::string("End_") + p.quantity).c_str());
        EXPECT_EQ(p.material, PieceValue[p.piece]);
        // The black piece has the code after the white one. PieceValue is positive for both
        // colours; only PieceSquare carries the sign.
        EXPECT_EQ(p.material, PieceValue[p.piece + 1]);
        for (int s = 0; s < 64; ++s) {
            EXPECT_EQ(Weights[mid + s] + p.material, PieceSquare[p.piece][s].mid) << p.quantity;
            EXPECT_EQ(Weights[end + s] + p.material, PieceSquare[p.piece][s].end) << p.quantity;
        }
    }
    // White codes are two apart, with the black twin between them, so the step of 2 visits white
    // pieces only. Pawns are included here, unlike in the table above.
    for (Piece p = WhitePawn; p <= WhiteKing; p += 2)
        for (int s = 0; s < 64; ++s) {
            // s ^ 56 flips the rank and keeps the file: 11 (d7) becomes 51 (d2).
            EXPECT_EQ(-PieceSquare[p][s].mid, PieceSquare[p + 1][s ^ 56].mid) << int(p) << " " << s;
            EXPECT_EQ(-PieceSquare[p][s].end, PieceSquare[p + 1][s ^ 56].end) << int(p) << " " << s;
        }
}

TEST(DerivedTables, StartPositionPieceSquareSumsCancel) {
    auto pos = positionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Each white piece faces a black twin on the mirrored square, so the sums are zero only if the
    // black rows are exact negatives.
    EXPECT_EQ(0, pos->psqMid);
    EXPECT_EQ(0, pos->psqEnd);
}

TEST(DerivedTables, PawnRowsWithoutPawnsIgnoreTheWeights) {
    TrialWeights trial;
    // Starting from the current weights means that only the five entries set below can make a
    // difference.
    trial.values.assign(Weights.begin(), Weights.end());
    const int32_t midPawn = paramOffset("Mid_Pawn"), endPawn = paramOffset("End_Pawn");
    const int32_t midPassed = paramOffset("Mid_PawnPassed");
    const int32_t endFence = paramOffset("End_PawnFence");
    trial.values[midPawn + 0] = 777;      // a8
    trial.values[endPawn + 63] = -555;    // h1
    trial.values[midPassed + 3] = 500;    // d8
    trial.values[endFence + 60] = 321;    // e1
    trial.values[midPassed + 11] = 1234;  // d7, a row that counts
    // The tables are derived here, so every edit of trial.values has to come before this call.
    trial.apply();

    // If the weight on a8 counted, the middlegame value would be 777 + 100 = 877.
    expectPair({100, 100}, PieceSquare[WhitePawn][0], "white pawn a8");
    expectPair({100, 100}, PieceSquare[WhitePawn][63], "white pawn h1");
    // h8 is the mirror of h1 (63 ^ 56 = 7), so the -555 set above would show here with its sign
    // turned.
    expectPair({-100, -100}, PieceSquare[BlackPawn][7], "black pawn h8");
    // Pawn terms other than the piece-square rows carry no material, so their empty rows are zero
    // and not 100.
    expectPair({0, 0}, PawnPassed[3], "passed d8");
    expectPair({0, 0}, PawnFence[60], "fence e1");
    EXPECT_EQ(1234, PawnPassed[11].mid);  // the same change on a real row does take effect
    EXPECT_EQ(trial.values, Weights);     // the trial vector became the current weights
}

TEST(DerivedTables, DerivingFromWeightsItselfChangesNothing) {
    const std::vector<int32_t> before = Weights;
    const std::vector<unsigned char> tables = snapshotTables();
    // The argument is the global vector itself, so input and current weights are the same object.
    // The copies above are taken first because nothing else would show a change.
    deriveEvalTables(Weights);
    EXPECT_EQ(before, Weights);
    EXPECT_TRUE(tables == snapshotTables());
}

TEST(DerivedTables, TablesFollowTheirParameters) {
    // Each table reads its own parameter pair: give every weight a distinct value and check
    // a few tables element by element.
    TrialWeights trial;
    // Counting from 1 keeps zero out of the weights, so a zero in a table cannot have come from a
    // parameter.
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        trial.values[i] = i + 1;
    trial.apply();
    const struct {
        const char* quantity;
        // Single terms are passed by address with length 1, so that one loop serves arrays and
        // single pairs alike.
        const ScorePair* table;
        int length;
    } cases[] = {
        {"KnightStrong", KnightStrong, 64},
        {"BishopStrong", BishopStrong, 64},
        {"QueenMobility", QueenMobility, 28},
        {"KingPawnStorm", KingPawnStorm, 10},
        {"AttackKingZone", AttackKingZone, 4},
        {"KnightMobility", KnightMobility, 9},
        {"Tempo", &Tempo, 1},
        {"PawnOnBiColor", &PawnOnBiColor, 1},
        {"RooksPair", &RooksPair, 1},
    };
    for (const auto& c : cases) {
        const int32_t mid = paramOffset((std::string("Mid_") + c.quantity).c_str());
        const int32_t end = paramOffset((std::string("End_") + c.quantity).c_str());
        for (int i = 0; i < c.length; ++i) {
            // Element i is read from index mid + i, which holds mid + i + 1. With an offset of
            // 100, element 3 must be 104; a table reading another parameter gives a different
            // number.
            EXPECT_EQ(mid + i + 1, c.table[i].mid) << c.quantity << "[" << i << "]";
            EXPECT_EQ(end + i + 1, c.table[i].end) << c.quantity << "[" << i << "]";
        }
    }
    const int32_t midDoubled = paramOffset("Mid_PawnDoubled");
    EXPECT_EQ(midDoubled + 9 + 1, PawnDoubled[9].mid);
    // Square 56 is a1, where no pawn can stand, so the entry is zero although its weight is
    // midDoubled + 57.
    EXPECT_EQ(0, PawnDoubled[56].mid);
}
