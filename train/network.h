// The evaluation network as the trainer holds it: float weights, the features a data record
// feeds, the float forward pass, and the integer network it becomes (nnue/format.h) with the
// integer evaluation the engine's inference must reproduce exactly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nnue/format.h"
#include "train/records.h"

// The features of one position, for the side to move's perspective and the opponent's.
struct PositionFeatures {
    int count;
    int own[DATA_RECORD_PIECES_MAX];    // side to move's perspective
    int other[DATA_RECORD_PIECES_MAX];  // opponent's perspective
};

void positionFeatures(const DataPosition& position, PositionFeatures& features);

// Float weights in the file's order: w1 feature by feature (a contiguous row of `hidden`
// floats each), b1, w2 with the side to move's half first, b2.
struct FloatNetwork {
    int hidden = 0;
    std::vector<float> w1;  // NETWORK_INPUTS x hidden
    std::vector<float> b1;  // hidden
    std::vector<float> w2;  // 2 x hidden
    float b2 = 0;
};

// Limits that keep the integer network exact. An accumulator is b1 plus at most 32 rows of
// w1, so with every value within W1_LIMIT it stays below 33 x W1_LIMIT x QA < 32767 in 16
// bits; v x w2 (v at most QA) fits in 16 bits while |w2 x QB| < 128.
constexpr float W1_LIMIT = 32000.0f / (33 * NETWORK_QA);
constexpr float W2_LIMIT = 127.0f / NETWORK_QB;

// Random weights from the seed: w1 uniform in +-0.1 (an accumulator of 32 features then
// spreads about 0.3 either side of zero, inside SCReLU's bend), w2 uniform in +-1/sqrt(2H),
// biases zero. `hidden` must be a positive multiple of 8.
FloatNetwork randomNetwork(int hidden, uint64_t seed);

// Clamps every weight into the limits above.
void clipNetwork(FloatNetwork& net);

// The float model's output (centipawns / NETWORK_SCALE) for the side to move. `scratch`
// holds 2 x hidden floats.
float floatOutput(const FloatNetwork& net, const PositionFeatures& features, float* scratch);
float floatCentipawns(const FloatNetwork& net, const DataPosition& position);

// The network rounded to the file's integers.
struct IntegerNetwork {
    int hidden = 0;
    std::vector<int16_t> w1, b1, w2;
    int32_t b2 = 0;

    bool operator==(const IntegerNetwork& o) const {
        return hidden == o.hidden && w1 == o.w1 && b1 == o.b1 && w2 == o.w2 && b2 == o.b2;
    }
};

// Rounds to nearest: w1 and b1 at QA, w2 at QB, b2 at QA x QB. The weights must lie within
// the limits (clipNetwork), so that nothing saturates.
IntegerNetwork quantiseNetwork(const FloatNetwork& net);

// Rounds as above, then moves output weights to the neighbouring grid value, one at a time,
// whenever that lowers the squared difference between the float output and the output of the
// integer accumulators over the sample (positions the report does not use); b2 then takes the
// mean of what is left. Rounding each of 512 output weights alone to 1/128 costs about 10 cp;
// errors that cancel over real positions cost far less.
IntegerNetwork quantiseNetwork(const FloatNetwork& net, const std::vector<DataPosition>& sample);

// The engine's evaluation of the position in centipawns, side to move's view: 16-bit
// accumulators, v = clamp(acc, 0, QA), the sum of (v x w2 as int16) x v in 32 bits wrapping,
// divided by QA (truncating), plus b2, times SCALE / (QA x QB) (truncating).
int integerCentipawns(const IntegerNetwork& net, const DataPosition& position);

// The file: header (magic, version, shape, quantisation, scale, FNV-1a checksum of the
// payload) and payload, as nnue/format.h lays them out.
std::vector<uint8_t> networkFileBytes(const IntegerNetwork& net);
// Reads a file's bytes back; false, with the reason, for a wrong magic, version, shape,
// quantisation, scale, size or checksum.
bool parseNetworkFile(const std::vector<uint8_t>& bytes, IntegerNetwork& net, std::string& error);
// Writes the file whole (io/whole_file.h).
bool writeNetworkFile(const IntegerNetwork& net, const std::string& path, std::string& error);

// How far the integer network strays from the float one over some positions: the mean and
// the largest |float cp - integer cp|.
struct QuantisationError {
    double mean = 0;
    double max = 0;
    size_t positions = 0;
};

QuantisationError quantisationError(const FloatNetwork& net, const IntegerNetwork& quantised,
                                    const std::vector<DataPosition>& positions);
