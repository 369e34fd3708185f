// The network's output from an accumulator: SCReLU on both halves, side to move first, and
// the output weights, in integers that every build computes alike.
#pragma once
#include <cstdint>

#include "nnue/accumulator.h"

// The integer output at scale QA * QB: the wrapped 32-bit sum of (v * w2 as int16) * v over
// both halves, with v the accumulator clamped to [0, QA], divided by QA, plus b2.
int64_t networkOutput(const Network& net, const Accumulator& acc, Color side);
int64_t networkOutputPortable(const Network& net, const Accumulator& acc, Color side);

// The output in centipawns, from the side to move's view: output * SCALE / (QA * QB),
// truncated toward zero.
inline int64_t networkCentipawns(int64_t output) {
    return output * NETWORK_SCALE / (NETWORK_QA * NETWORK_QB);
}
