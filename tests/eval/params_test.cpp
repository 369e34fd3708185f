// The parameter table, its offsets and labels, and the built-in weights that the design fixes
// (the values a tuner leaves alone).
#include <string>
#include <vector>

#include "tests/eval/helpers.h"

namespace {

// Reads the weights installed at run time, not the DefaultWeights array, so the tests below need
// the defaults to be in place, as TrialWeights leaves them when it is destroyed. The element is
// not checked against the parameter's length: one past the end reads the parameter that follows.
int32_t weight(const char* name, int element) { return Weights[paramOffset(name) + element]; }

}  // namespace

TEST(ParamTable, MidAndEndPairsLaidOutBackToBack) {
    // Running end of the pairs seen so far. Two tables of 64 take it from 0 to 128, where the next
    // Mid_ parameter must start.
    int next = 0;
    // Stepping by two relies on an even PARAM_COUNT, with each Mid_ entry directly before its End_
    // partner.
    for (int k = 0; k < PARAM_COUNT; k += 2) {
        const ParamDescriptor& mid = ParamTable[k];
        const ParamDescriptor& end = ParamTable[k + 1];
        const std::string midName = mid.name, endName = end.name;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. It is an ASSERT because the substr(4) below throws on a name shorter than
        // four characters.
        ASSERT_EQ(midName.rfind("Mid_", 0), 0u) << midName;
        EXPECT_EQ("End_" + midName.substr(4), endName);
        EXPECT_EQ(mid.length, end.length) << midName;
        EXPECT_GT(mid.length, 0) << midName;
        EXPECT_EQ(mid.offset, next) << midName;
        EXPECT_EQ(end.offset, mid.offset + mid.length) << endName;
        next = end.offset + end.length;
    }
    // With no gap or overlap between pairs, the last end equals the size of the whole weight
    // vector.
    EXPECT_EQ(next, WEIGHT_COUNT);
}

// The parameters where the lengths change, found by name, so that a parameter dropped, renamed
// or resized shows up; the table starts with the pawn's square table.
TEST(ParamTable, DescriptorsAtTheLandmarks) {
    const struct {
        const char* name;
        int length;
    } cases[] = {
        {"Mid_Pawn", 64},          {"End_King", 64},           {"End_PawnFence", 64},
        {"Mid_PawnOnBiColor", 1},  {"Mid_KnightKingDist", 10}, {"End_BishopMobility", 14},
        {"Mid_KnightMobility", 9}, {"End_QueenMobility", 28},  {"End_AttackKingZone", 4},
        {"End_Tempo", 1},
    };
    // An unknown name is reported by paramIndex, which then returns 0, so a length mismatch
    // against Mid_Pawn may follow the real failure.
    for (const auto& c : cases)
        EXPECT_EQ(c.length, ParamTable[paramIndex(c.name)].length) << c.name;
    EXPECT_STREQ("Mid_Pawn", ParamTable[0].name);
    EXPECT_EQ(0, ParamTable[0].offset);
}

TEST(ParamTable, OffsetsAddUpToTheWeightCount) {
    EXPECT_EQ(WEIGHT_COUNT, computeParamOffsets());  // idempotent: start-up already ran it
    EXPECT_EQ(size_t(WEIGHT_COUNT), Weights.size());
    // A parameter of length 1 puts its End_ half exactly one element after its Mid_ half.
    EXPECT_EQ(paramOffset("Mid_PawnOnBiColor") + 1, paramOffset("End_PawnOnBiColor"));
}

TEST(ParamTable, Labels) {
    // Labels count elements from 1 while indices count from 0: index 63 is the last element of
    // Mid_Pawn, index 64 the first of End_Pawn. WEIGHT_COUNT is the first index outside the table.
    const struct {
        int index;
        const char* label;
    } cases[] = {
        {0, "Mid_Pawn[1]"},
        {63, "Mid_Pawn[64]"},
        {64, "End_Pawn[1]"},
        {paramOffset("End_PawnOnBiColor"), "End_PawnOnBiColor[1]"},
        {paramOffset("End_QueenKingDist") + 1, "End_QueenKingDist[2]"},
        {WEIGHT_COUNT - 1, "End_Tempo[1]"},
        {WEIGHT_COUNT, "unknown"},
        {-1, "unknown"},
        {100000, "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.label, paramLabel(c.index)) << c.index;
}

TEST(DefaultWeights, SpotValues) {
    EXPECT_EQ(0, Weights[0]);
    EXPECT_EQ(31, weight("Mid_Tempo", 0));
    EXPECT_EQ(17, weight("End_Tempo", 0));
    EXPECT_EQ(129, weight("End_QueenKingDist", 1));
    // ASSERT stops at the first difference, so a wrong set of weights gives one message instead of
    // one for each element.
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        ASSERT_EQ(DefaultWeights[i], Weights[i]) << i;
}

TEST(DefaultWeights, ShortParametersInFull) {
    const struct {
        const char* name;
        std::vector<int32_t> values;
    } cases[] = {
        {"Mid_KnightKingDist", {0, 11, 41, 12, 21, 9, 11, 1, 6, -28}},
        {"End_BishopMobility", {-38, -23, -8, -1, 0, 4, 7, 10, 12, 10, -2, 5, 11, 8}},
        {"Mid_RookMobility", {-6, -2, -2, 0, -2, 1, 4, 7, 11, 22, 31, 51, 49, 41, 33}},
        {"End_QueenMobility", {-82, -60, -29, -15, -6, 2,  7,  16, 11, 18, 21, 23, 18, 16,
                               28,  14,  14,  23,  26, 26, 24, 27, 20, 25, 29, 40, 42, 34}},
        {"End_KingPawnStorm", {-7, -2, 8, 10, 18, 5, 11, 17, -12, -189}},
        {"Mid_AttackKingZone", {-12, -7, 28, 126}},
        {"End_KnightsPair", {-27}},
        {"Mid_PawnOnBiColor", {-3}},
    };
    // The loop is bounded by the values listed here, so this compares contents and leaves lengths
    // to the landmark test.
    for (const auto& c : cases)
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(c.values[i], weight(c.name, int(i))) << c.name << "[" << i << "]";
}

TEST(DefaultWeights, GivenRowsOfTheSquareTables) {
    // Row 0 is the eighth rank and column 0 the a-file, seen from the pawn's or piece's own side.
    // Row 4, column 3 is element 35, the square d4, where Mid_Pawn holds 8.
    const struct {
        const char* name;
        int row;
        int32_t values[8];
    } cases[] = {
        {"Mid_Pawn", 1, {78, 37, 42, 189, 149, 239, 97, -39}},
        {"End_Pawn", 1, {156, 164, 157, 114, 112, 83, 153, 139}},
        {"Mid_Pawn", 4, {-7, -11, -5, 8, 10, 12, -6, -9}},
        {"Mid_Pawn", 6, {-14, -8, -15, -13, -5, 7, 15, -23}},
        {"End_Pawn", 4, {-4, 9, -3, 1, -1, -4, 7, -11}},
        {"End_Pawn", 6, {-1, 4, 6, 2, 18, 0, -2, -13}},
        {"Mid_Knight", 0, {-185, -92, -60, -47, 10, -87, -60, -112}},
        {"Mid_King", 7, {-36, 27, 5, -72, -20, -52, -1, 15}},
        {"End_King", 4, {-11, 1, 21, 32, 30, 17, 9, -8}},
        {"Mid_PawnPassed", 1, {165, 116, 85, -35, 15, 55, 44, 258}},
        {"End_PawnPassed", 1, {16, 29, 10, 11, 22, 10, 21, 13}},
        {"End_PawnPassed", 3, {48, 51, 44, 35, 34, 26, 49, 46}},
        {"End_PawnPassedBlocked", 1, {-33, -84, -64, -61, -90, -84, -118, -67}},
        {"Mid_PawnPassedFree", 1, {36, -27, 17, 28, -20, -54, -46, 55}},
        {"End_PawnPassedFree", 1, {26, 26, 47, 41, 52, 54, 73, 34}},
        {"End_PawnPassedFree", 2, {38, 46, 39, 32, 43, 42, 82, 62}},
        {"Mid_PawnConnectedFree", 2, {24, 85, 76, 51, 56, 174, 202, 74}},
        {"End_PawnDoubled", 2, {-28, -12, -20, -25, -22, -26, -44, -49}},
        {"Mid_PawnIsolated", 1, {-11, 45, 8, 4, -22, -5, -6, 3}},
        {"End_PawnIsolated", 1, {-11, -7, -6, 8, 8, 37, -6, 7}},
        {"Mid_PawnIsolated", 5, {-7, -17, -26, -21, -31, -18, -36, -13}},
        {"Mid_PawnFence", 2, {-3, -12, -20, -31, -96, -8, 8, 11}},
        {"Mid_KnightStrong", 2, {138, 53, 46, 27, 60, 20, 21, 45}},
        {"End_BishopStrong", 0, {-88, 22, -29, -59, 32, 32, 66, -264}},
    };
    for (const auto& c : cases)
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(c.values[f], weight(c.name, c.row * 8 + f)) << c.name << " row " << c.row;
}

TEST(DefaultWeights, RowsWhereATermCannotAriseAreZero) {
    const char* pawnTables[] = {
        "Pawn",        "PawnPassed",   "PawnPassedBlocked",   "PawnPassedFree", "PawnConnectedFree",
        "PawnDoubled", "PawnIsolated", "PawnDoubledIsolated", "PawnBlocked",    "PawnFence"};
    // Rows that are empty for a reason beyond pawns never standing on the outer ranks. The doubled
    // pawn is the front one, so on row 6 its partner would have to stand on row 7. Strong squares
    // need an own pawn attacking them, and pawns starting on row 6 reach row 5 at the nearest. A
    // fenced pawn on row 1 would face an enemy pawn on row 0, and on row 4 both rammed pawns read
    // the same element from their own sides, so the term cancels.
    const struct {
        const char* quantity;
        std::vector<int> rows;
    } rules[] = {
        {"PawnDoubled", {6, 7}},   {"PawnDoubledIsolated", {6, 7}}, {"KnightStrong", {6, 7}},
        {"KnightForpost", {6, 7}}, {"BishopStrong", {6, 7}},        {"PawnFence", {1, 4}},
    };
    auto expectZeroRow = [](const std::string& quantity, int row) {
        for (const char* half : {"Mid_", "End_"})
            for (int f = 0; f < 8; ++f)
                EXPECT_EQ(0, weight((half + quantity).c_str(), row * 8 + f))
                    << half << quantity << " row " << row;
    };
    // Pawns cannot stand on the first or last rank, so these rows hold zero in each pawn table.
    for (const char* q : pawnTables)
        for (int row : {0, 7})
            expectZeroRow(q, row);
    for (const auto& rule : rules)
        for (int row : rule.rows)
            expectZeroRow(rule.quantity, row);
}
