// The 86 named evaluation parameters: slices of one flat weight vector.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ParamDescriptor {
    const char* name;
    int32_t offset;
    int32_t length;
};

constexpr int PARAM_COUNT = 86;
constexpr int WEIGHT_COUNT = 2610;

extern ParamDescriptor ParamTable[PARAM_COUNT];
extern std::vector<int32_t> Weights;
extern const int32_t DefaultWeights[WEIGHT_COUNT];

int computeParamOffsets();
std::string paramLabel(int index);

// Start-up: offsets, Weights sized and filled with the defaults, derived tables built.
void initWeights();
