#include "eval/params.h"

#include <cstring>

#include "eval/tables.h"

// Names and lengths in their fixed order; offsets are laid out by computeParamOffsets.
ParamDescriptor ParamTable[PARAM_COUNT] = {
#define DRELVA_DESCRIBE_PAIR(quantity, length, rule) \
    {"Mid_" #quantity, 0, length}, {"End_" #quantity, 0, length},
    DRELVA_PARAM_PAIRS(DRELVA_DESCRIBE_PAIR)
#undef DRELVA_DESCRIBE_PAIR
};

std::vector<int32_t> Weights;

namespace {

constexpr bool sameName(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

struct TableRow {
    const char* name;
    int row;  // 0 is rank 8, 7 is rank 1
};

// Rows of square tables whose values are given: the telling rows, and the rows on which a term
// cannot arise (those hold 0). Every Pawn table is also empty on ranks 8 and 1.
const TableRow FixedRows[] = {
    {"Mid_Pawn", 1},
    {"End_Pawn", 1},
    {"Mid_Pawn", 4},
    {"Mid_Pawn", 6},
    {"End_Pawn", 4},
    {"End_Pawn", 6},
    {"Mid_Knight", 0},
    {"Mid_King", 7},
    {"End_King", 4},
    {"Mid_PawnPassed", 1},
    {"End_PawnPassed", 1},
    {"End_PawnPassed", 3},
    {"End_PawnPassedBlocked", 1},
    {"Mid_PawnPassedFree", 1},
    {"End_PawnPassedFree", 1},
    {"End_PawnPassedFree", 2},
    {"Mid_PawnConnectedFree", 2},
    {"End_PawnDoubled", 2},
    {"Mid_PawnIsolated", 1},
    {"End_PawnIsolated", 1},
    {"Mid_PawnIsolated", 5},
    {"Mid_PawnFence", 2},
    {"Mid_KnightStrong", 2},
    {"End_BishopStrong", 0},
    // No doubled pawn and no outpost on ranks 2 and 1; no fence on ranks 7 and 4.
    {"Mid_PawnDoubled", 6},
    {"End_PawnDoubled", 6},
    {"Mid_PawnDoubledIsolated", 6},
    {"End_PawnDoubledIsolated", 6},
    {"Mid_KnightStrong", 6},
    {"End_KnightStrong", 6},
    {"Mid_KnightStrong", 7},
    {"End_KnightStrong", 7},
    {"Mid_KnightForpost", 6},
    {"End_KnightForpost", 6},
    {"Mid_KnightForpost", 7},
    {"End_KnightForpost", 7},
    {"Mid_BishopStrong", 6},
    {"End_BishopStrong", 6},
    {"Mid_BishopStrong", 7},
    {"End_BishopStrong", 7},
    {"Mid_PawnFence", 1},
    {"End_PawnFence", 1},
    {"Mid_PawnFence", 4},
    {"End_PawnFence", 4},
};

// Per parameter pair: whether its table is of pawn squares, which ranks 8 and 1 leave empty.
constexpr bool PawnSquares[PARAM_COUNT / 2] = {
#define DRELVA_PAWN_SQUARES(quantity, length, rule) \
    rule == PawnRule || (rule == PieceRule && sameName(#quantity, "Pawn")),
    DRELVA_PARAM_PAIRS(DRELVA_PAWN_SQUARES)
#undef DRELVA_PAWN_SQUARES
};

}  // namespace

int computeParamOffsets() {
    ParamTable[0].offset = 0;
    for (int k = 0; k + 1 < PARAM_COUNT; ++k)
        ParamTable[k + 1].offset = ParamTable[k].offset + ParamTable[k].length;
    return ParamTable[PARAM_COUNT - 1].offset + ParamTable[PARAM_COUNT - 1].length;
}

std::string paramLabel(int index) {
    for (const ParamDescriptor& d : ParamTable)
        if (d.offset <= index && index < d.offset + d.length)
            return std::string(d.name) + "[" + std::to_string(index - d.offset + 1) + "]";
    return "unknown";
}

bool isFixedWeight(int index) {
    int offset = 0;  // laid out from the lengths, so this works before start-up too
    for (int k = 0; k < PARAM_COUNT; ++k) {
        const ParamDescriptor& d = ParamTable[k];
        const int begin = offset;
        offset += d.length;
        if (index < begin || index >= offset) continue;
        if (d.length != 64) return true;
        const int row = (index - begin) / 8;
        if (PawnSquares[k / 2] && (row == 0 || row == 7)) return true;
        for (const TableRow& fixed : FixedRows)
            if (fixed.row == row && std::strcmp(fixed.name, d.name) == 0) return true;
        return false;
    }
    return false;
}

void initWeights() {
    int total = computeParamOffsets();
    Weights.resize(total);
    for (int i = 0; i < WEIGHT_COUNT && i < total; ++i)
        Weights[i] = DefaultWeights[i];
    deriveEvalTables(Weights);
}
