// The parameter table, its offsets and labels, and the layout of the built-in weights.
#include <iterator>
#include <string>
#include <vector>

#include "tests/eval/helpers.h"

namespace {

struct PairLayout {
    const char* quantity;
    int length;
    int midOffset;
    int endOffset;
};

// Every parameter pair with the offsets the layout must produce.
const PairLayout Layout[] = {
    {"Pawn", 64, 0, 64},
    {"Knight", 64, 128, 192},
    {"Bishop", 64, 256, 320},
    {"Rook", 64, 384, 448},
    {"Queen", 64, 512, 576},
    {"King", 64, 640, 704},
    {"PawnPassed", 64, 768, 832},
    {"PawnPassedBlocked", 64, 896, 960},
    {"PawnPassedFree", 64, 1024, 1088},
    {"PawnConnectedFree", 64, 1152, 1216},
    {"PawnDoubled", 64, 1280, 1344},
    {"PawnIsolated", 64, 1408, 1472},
    {"PawnDoubledIsolated", 64, 1536, 1600},
    {"PawnBlocked", 64, 1664, 1728},
    {"PawnFence", 64, 1792, 1856},
    {"PawnOnBiColor", 1, 1920, 1921},
    {"KnightStrong", 64, 1922, 1986},
    {"KnightForpost", 64, 2050, 2114},
    {"KnightKingDist", 10, 2178, 2188},
    {"KnightAndQueen", 1, 2198, 2199},
    {"BishopStrong", 64, 2200, 2264},
    {"BishopMobility", 14, 2328, 2342},
    {"KnightMobility", 9, 2356, 2365},
    {"BishopKingDist", 10, 2374, 2384},
    {"BishopAndRook", 1, 2394, 2395},
    {"RookMobility", 15, 2396, 2411},
    {"QueenMobility", 28, 2426, 2454},
    {"RookOpen", 1, 2482, 2483},
    {"Rook7th", 1, 2484, 2485},
    {"RookKingDist", 10, 2486, 2496},
    {"Queen7th", 1, 2506, 2507},
    {"QueenKingDist", 10, 2508, 2518},
    {"KingPawnShield", 10, 2528, 2538},
    {"KingPawnStorm", 10, 2548, 2558},
    {"KingPassedDist", 10, 2568, 2578},
    {"AttackKingZone", 4, 2588, 2592},
    {"AttackStronger", 1, 2596, 2597},
    {"AttackCenter", 1, 2598, 2599},
    {"ConnectedRooks", 1, 2600, 2601},
    {"BishopsPair", 1, 2602, 2603},
    {"RooksPair", 1, 2604, 2605},
    {"KnightsPair", 1, 2606, 2607},
    {"Tempo", 1, 2608, 2609},
};

int32_t weight(const char* name, int element) { return Weights[paramOffset(name) + element]; }

}  // namespace

TEST(ParamTable, PairsInOrderWithTheirOffsets) {
    ASSERT_EQ(std::size(Layout) * 2, size_t(PARAM_COUNT));
    for (size_t k = 0; k < std::size(Layout); ++k) {
        const ParamDescriptor& mid = ParamTable[2 * k];
        const ParamDescriptor& end = ParamTable[2 * k + 1];
        EXPECT_EQ(std::string("Mid_") + Layout[k].quantity, mid.name);
        EXPECT_EQ(std::string("End_") + Layout[k].quantity, end.name);
        EXPECT_EQ(Layout[k].length, mid.length) << mid.name;
        EXPECT_EQ(Layout[k].length, end.length) << end.name;
        EXPECT_EQ(Layout[k].midOffset, mid.offset) << mid.name;
        EXPECT_EQ(Layout[k].endOffset, end.offset) << end.name;
    }
}

TEST(ParamTable, OffsetsAddUpToTheWeightCount) {
    EXPECT_EQ(2610, computeParamOffsets());  // idempotent: start-up already ran it
    EXPECT_EQ(2610u, Weights.size());
    EXPECT_EQ(1921, ParamTable[31].offset);
}

TEST(ParamTable, Labels) {
    const struct {
        int index;
        const char* label;
    } cases[] = {
        {0, "Mid_Pawn[1]"},         {63, "Mid_Pawn[64]"},      {64, "End_Pawn[1]"},
        {1921, "End_PawnOnBiColor[1]"}, {2519, "End_QueenKingDist[2]"},
        {2609, "End_Tempo[1]"},     {2610, "unknown"},         {-1, "unknown"},
        {100000, "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.label, paramLabel(c.index)) << c.index;
}

TEST(DefaultWeights, SpotValues) {
    EXPECT_EQ(0, Weights[0]);
    EXPECT_EQ(31, Weights[2608]);
    EXPECT_EQ(17, Weights[2609]);
    EXPECT_EQ(129, Weights[2519]);
    for (int i = 0; i < WEIGHT_COUNT; ++i) ASSERT_EQ(DefaultWeights[i], Weights[i]) << i;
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
    for (const auto& c : cases)
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(c.values[i], weight(c.name, int(i))) << c.name << "[" << i << "]";
}

TEST(DefaultWeights, GivenRowsOfTheSquareTables) {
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
    const char* pawnTables[] = {"Pawn",          "PawnPassed",  "PawnPassedBlocked",
                                "PawnPassedFree", "PawnConnectedFree", "PawnDoubled",
                                "PawnIsolated",  "PawnDoubledIsolated", "PawnBlocked",
                                "PawnFence"};
    const struct {
        const char* quantity;
        std::vector<int> rows;
    } rules[] = {
        {"PawnDoubled", {6, 7}},  {"PawnDoubledIsolated", {6, 7}}, {"KnightStrong", {6, 7}},
        {"KnightForpost", {6, 7}}, {"BishopStrong", {6, 7}},        {"PawnFence", {1, 4}},
    };
    auto expectZeroRow = [](const std::string& quantity, int row) {
        for (const char* half : {"Mid_", "End_"})
            for (int f = 0; f < 8; ++f)
                EXPECT_EQ(0, weight((half + quantity).c_str(), row * 8 + f))
                    << half << quantity << " row " << row;
    };
    for (const char* q : pawnTables)
        for (int row : {0, 7}) expectZeroRow(q, row);
    for (const auto& rule : rules)
        for (int row : rule.rows) expectZeroRow(rule.quantity, row);
}
