// The named evaluation parameters (two per term of eval/param_list.h): slices of one flat
// weight vector.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "eval/param_list.h"

struct ParamDescriptor {
    const char* name;
    int32_t offset;
    int32_t length;
};

namespace param_detail {
#define DRELVA_COUNT_PAIR(quantity, length, rule) +2
#define DRELVA_SUM_PAIR(quantity, length, rule) +2 * (length)
constexpr int PairedCount = 0 DRELVA_PARAM_PAIRS(DRELVA_COUNT_PAIR);
constexpr int PairedTotal = 0 DRELVA_PARAM_PAIRS(DRELVA_SUM_PAIR);
#undef DRELVA_COUNT_PAIR
#undef DRELVA_SUM_PAIR
}  // namespace param_detail

constexpr int PARAM_COUNT = param_detail::PairedCount;
constexpr int WEIGHT_COUNT = param_detail::PairedTotal;

extern ParamDescriptor ParamTable[PARAM_COUNT];
extern std::vector<int32_t> Weights;
// The built-in weights, generated at build time from eval/weights.txt.
extern const int32_t DefaultWeights[WEIGHT_COUNT];

int computeParamOffsets();
std::string paramLabel(int index);

// Whether a weight has a value the design fixes: every parameter that is not a square table,
// the rows of square tables that hold no value (no pawn on ranks 1 and 8, no doubled pawn or
// outpost on ranks 1 and 2, no fence on ranks 4 and 7) and the given rows of a few tables.
// Tuning and weights files leave these alone.
bool isFixedWeight(int index);

// Start-up: offsets, Weights sized and filled with the defaults, derived tables built.
void initWeights();
