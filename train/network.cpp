/*
 * Turns positions into feature lists, evaluates them with float weights, rounds those weights to
 * integers, and evaluates or stores the integer form. Both evaluations build two accumulators from
 * the same first-layer weights, one per perspective, then sum clamped squares times output
 * weights, the side to move's half first. Weights should pass through clipNetwork before
 * quantiseNetwork, since the 16-bit arithmetic relies on its limits. The overload with a sample
 * starts from plain rounding and then adjusts only the output weights and the final bias.
 */
#include "train/network.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/random.h"
#include "io/whole_file.h"

namespace {

float uniform(uint64_t& state, float limit) {
    // 24 bits are what a float holds exactly, so the conversion cannot round up to 1. A draw of 0
    // gives -limit and one of 2^23 gives 0.
    const float unit = float(nextRandom(state) >> 40) * (1.0f / float(1 << 24));  // [0, 1)
    return (2 * unit - 1) * limit;
}

// Clamps to [0, 1] and then squares: -2 gives 0, 0.5 gives 0.25 and 3 gives 1.
float screlu(float x) {
    const float c = std::min(std::max(x, 0.0f), 1.0f);
    return c * c;
}

int16_t roundTo16(float value, int scale) {
    // lround takes halves away from zero whatever the rounding mode. At scale 128, a weight of 0.3
    // becomes 38.4 and is stored as 38.
    const long r = std::lround(double(value) * scale);
    // The clamp makes an oversized weight saturate; the cast alone would wrap it to the other
    // sign.
    return int16_t(std::min<long>(std::max<long>(r, INT16_MIN), INT16_MAX));
}

void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    // Shifts give the same bytes on any machine: 0x0102 in two bytes is 02 then 01.
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t getLittle(const uint8_t* in, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(in[i]) << (8 * i);
    return value;
}

// The 16-bit accumulator of one perspective: b1 plus the rows of its features.
void integerAccumulator(const IntegerNetwork& net, const int* features, int count, int16_t* acc) {
    for (int i = 0; i < net.hidden; ++i)
        acc[i] = net.b1[size_t(i)];
    for (int f = 0; f < count; ++f) {
        const int16_t* row = &net.w1[size_t(features[f]) * size_t(net.hidden)];
        for (int i = 0; i < net.hidden; ++i)
            acc[i] = int16_t(acc[i] + row[i]);
    }
}

}  // namespace

void positionFeatures(const DataPosition& position, PositionFeatures& features) {
    // Sides are coded 0 and 1, so the XOR gives the opponent. Entry p of both lists comes from the
    // same piece, which is why one count serves both.
    const Color own = position.side, other = position.side ^ 1;
    features.count = position.pieceCount;
    for (int p = 0; p < position.pieceCount; ++p) {
        features.own[p] = featureIndex(own, position.piece[p], position.square[p]);
        features.other[p] = featureIndex(other, position.piece[p], position.square[p]);
    }
}

FloatNetwork randomNetwork(int hidden, uint64_t seed) {
    FloatNetwork net;
    net.hidden = hidden;
    net.w1.resize(size_t(NETWORK_INPUTS) * size_t(hidden));
    net.b1.assign(size_t(hidden), 0.0f);
    net.w2.resize(2 * size_t(hidden));
    uint64_t state = seed;
    // w1 and then w2 draw from one random stream, so changing this order or adding a draw changes
    // the network that a given seed yields.
    for (float& w : net.w1)
        w = uniform(state, 0.1f);
    // For hidden = 128 the limit is 1 / sqrt(256) = 0.0625.
    const float w2Limit = 1.0f / std::sqrt(2.0f * float(hidden));
    for (float& w : net.w2)
        w = uniform(state, w2Limit);
    return net;
}

void clipNetwork(FloatNetwork& net) {
    for (float& w : net.w1)
        w = std::min(std::max(w, -W1_LIMIT), W1_LIMIT);
    // b1 has the same limit as w1 because the accumulator bound counts it as one more row. b2 is
    // left alone: it is stored in 32 bits and enters no 16-bit sum.
    for (float& w : net.b1)
        w = std::min(std::max(w, -W1_LIMIT), W1_LIMIT);
    for (float& w : net.w2)
        w = std::min(std::max(w, -W2_LIMIT), W2_LIMIT);
}

float floatOutput(const FloatNetwork& net, const PositionFeatures& features, float* scratch) {
    const int h = net.hidden;
    // `scratch` is overwritten from the start, so it needs no clearing between calls.
    float* own = scratch;
    float* other = scratch + h;
    std::memcpy(own, net.b1.data(), sizeof(float) * size_t(h));
    std::memcpy(other, net.b1.data(), sizeof(float) * size_t(h));
    for (int f = 0; f < features.count; ++f) {
        const float* a = &net.w1[size_t(features.own[f]) * size_t(h)];
        const float* b = &net.w1[size_t(features.other[f]) * size_t(h)];
        for (int i = 0; i < h; ++i) {
            own[i] += a[i];
            other[i] += b[i];
        }
    }
    float out = net.b2;
    for (int i = 0; i < h; ++i)
        out += net.w2[size_t(i)] * screlu(own[i]) + net.w2[size_t(h + i)] * screlu(other[i]);
    return out;
}

float floatCentipawns(const FloatNetwork& net, const DataPosition& position) {
    PositionFeatures features;
    positionFeatures(position, features);
    std::vector<float> scratch(2 * size_t(net.hidden));
    return floatOutput(net, features, scratch.data()) * NETWORK_SCALE;
}

IntegerNetwork quantiseNetwork(const FloatNetwork& net) {
    IntegerNetwork q;
    q.hidden = net.hidden;
    for (float w : net.w1)
        q.w1.push_back(roundTo16(w, NETWORK_QA));
    for (float w : net.b1)
        q.b1.push_back(roundTo16(w, NETWORK_QA));
    for (float w : net.w2)
        q.w2.push_back(roundTo16(w, NETWORK_QB));
    // b2 is added to a sum that already carries both scales, so it needs both too. Starting from
    // double keeps the multiplications from rounding in float.
    q.b2 = int32_t(std::lround(double(net.b2) * NETWORK_QA * NETWORK_QB));
    return q;
}

namespace {

// The second layer's inputs as the integer network sees them, (v / QA)^2, side to move's
// half first.
void integerActivations(const IntegerNetwork& q, const DataPosition& position, float* out) {
    PositionFeatures features;
    positionFeatures(position, features);
    std::vector<int16_t> acc(size_t(q.hidden));
    for (int half = 0; half < 2; ++half) {
        integerAccumulator(q, half ? features.other : features.own, features.count, acc.data());
        for (int i = 0; i < q.hidden; ++i) {
            const float v = float(std::min<int>(std::max<int>(acc[size_t(i)], 0), NETWORK_QA));
            // Dividing by QA brings v into [0, 1], so this matches screlu, except that v comes
            // from the rounded first layer.
            out[half * q.hidden + i] = (v / NETWORK_QA) * (v / NETWORK_QA);
        }
    }
}

// Passes over the output weights in which each may step to a neighbouring grid value.
constexpr int OUTPUT_ROUNDING_PASSES = 8;
constexpr int16_t OUTPUT_WEIGHT_MAX = 127;  // |w2 x QB| < 128, as v x w2 must fit in 16 bits

}  // namespace

// A greedy descent, one weight at a time. The first layer stays as rounded, so the activations are
// computed once, and the running residuals make a trial step cost one pass over the sample. The
// activation table is the main memory cost: hidden = 256 and 10,000 positions need 512 x 10,000
// floats, about 20 MB.
IntegerNetwork quantiseNetwork(const FloatNetwork& net, const std::vector<DataPosition>& sample) {
    IntegerNetwork q = quantiseNetwork(net);
    const size_t n = sample.size(), inputs = 2 * size_t(q.hidden);
    // Without a sample there is nothing to fit, and the mean at the end would divide by zero.
    if (n == 0) return q;
    // The activations by neuron, each a contiguous run over the sample, and the residual of
    // every sample position in output units.
    std::vector<float> activation(inputs * n), features(inputs);
    std::vector<double> residual(n);
    std::vector<float> scratch(inputs);
    PositionFeatures positionFeaturesOf;
    for (size_t s = 0; s < n; ++s) {
        positionFeatures(sample[s], positionFeaturesOf);
        // Computed in doubles without the truncations of integerCentipawns, so one weight step
        // changes the output by exactly its share.
        double out = double(q.b2) / (NETWORK_QA * NETWORK_QB);
        integerActivations(q, sample[s], features.data());
        for (size_t i = 0; i < inputs; ++i) {
            activation[i * n + s] = features[i];
            out += double(q.w2[i]) / NETWORK_QB * features[i];
        }
        // Float minus integer: a positive residual means the integer network's output is too low.
        residual[s] = floatOutput(net, positionFeaturesOf, scratch.data()) - out;
    }
    for (int pass = 0; pass < OUTPUT_ROUNDING_PASSES; ++pass) {
        bool moved = false;
        for (size_t i = 0; i < inputs; ++i) {
            const float* a = &activation[i * n];
            // The changes for +1 and -1 add up to twice the sum of d^2, so at most one of them can
            // be negative and the order of trial does not matter.
            for (int step : {1, -1}) {
                if (std::abs(q.w2[i] + step) > OUTPUT_WEIGHT_MAX) continue;
                // Stepping changes the output by step / QB x a: the error changes by
                // sum (r - d)^2 - r^2 = sum d (d - 2r).
                const double unit = double(step) / NETWORK_QB;
                double change = 0;
                for (size_t s = 0; s < n; ++s) {
                    const double d = unit * a[s];
                    // With r = 3 and d = 2 this adds 2 x (2 - 6) = -8, which is the drop from 3^2
                    // to 1^2.
                    change += d * (d - 2 * residual[s]);
                }
                // Ties are refused, so each move lowers the error. A neuron that is zero over the
                // whole sample gives a change of 0 and keeps its rounded weight.
                if (change >= 0) continue;
                q.w2[i] = int16_t(q.w2[i] + step);
                // Must be done before the next weight is tried, or that one would correct the same
                // error again.
                for (size_t s = 0; s < n; ++s)
                    residual[s] -= unit * a[s];
                moved = true;
                break;
            }
        }
        // A pass without a move leaves weights and residuals as they were, so another would only
        // repeat it.
        if (!moved) break;
    }
    // The mean is the constant shift that leaves the least squared error. It is taken after the
    // loop because every move changes it.
    double mean = 0;
    for (double r : residual)
        mean += r;
    mean /= double(n);
    q.b2 = int32_t(std::lround(double(q.b2) + mean * NETWORK_QA * NETWORK_QB));
    return q;
}

int integerCentipawns(const IntegerNetwork& net, const DataPosition& position) {
    PositionFeatures features;
    positionFeatures(position, features);
    std::vector<int16_t> own(size_t(net.hidden)), other(size_t(net.hidden));
    integerAccumulator(net, features.own, features.count, own.data());
    integerAccumulator(net, features.other, features.count, other.data());
    // Unsigned arithmetic wraps as the engine's 32-bit sum does, without undefined overflow.
    uint32_t sum = 0;
    const int16_t* halves[2] = {own.data(), other.data()};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < net.hidden; ++i) {
            const int32_t v = std::min<int32_t>(std::max<int32_t>(halves[half][i], 0), NETWORK_QA);
            // The cut to 16 bits comes before the second factor v, so the order of the two
            // multiplications is part of the result.
            const int16_t product = int16_t(v * net.w2[size_t(half * net.hidden + i)]);
            sum += uint32_t(int32_t(product) * v);
        }
    // The sum must be read as signed before dividing, or a negative total would become a huge
    // positive one. Division truncates towards zero (-7 / 2 is -3), so adding b2 first could give
    // another result. The 64 bits leave room for the scale.
    const int64_t output = int64_t(int32_t(sum) / NETWORK_QA) + net.b2;
    return int(output * NETWORK_SCALE / (NETWORK_QA * NETWORK_QB));
}

std::vector<uint8_t> networkFileBytes(const IntegerNetwork& net) {
    // The payload is built first because the header holds its checksum.
    std::vector<uint8_t> payload;
    payload.reserve(networkPayloadBytes(size_t(net.hidden)));
    // Going through uint16_t keeps the two's complement bits: -2 becomes 0xFFFE and is written as
    // FE FF.
    for (int16_t w : net.w1)
        putLittle(payload, uint16_t(w), 2);
    for (int16_t w : net.b1)
        putLittle(payload, uint16_t(w), 2);
    for (int16_t w : net.w2)
        putLittle(payload, uint16_t(w), 2);
    putLittle(payload, uint32_t(net.b2), 4);

    std::vector<uint8_t> bytes(NETWORK_MAGIC, NETWORK_MAGIC + 4);
    // parseNetworkFile finds these fields by offset, so their order is fixed: `hidden`, the third,
    // lies 8 bytes after the magic.
    const uint32_t fields[] = {NETWORK_VERSION,
                               NETWORK_INPUTS,
                               uint32_t(net.hidden),
                               NETWORK_QA,
                               NETWORK_QB,
                               NETWORK_SCALE,
                               networkChecksum(payload.data(), payload.size())};
    for (uint32_t field : fields)
        putLittle(bytes, field, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

bool parseNetworkFile(const std::vector<uint8_t>& bytes, IntegerNetwork& net, std::string& error) {
    // The header fields are read at fixed offsets, so the length has to be known first.
    if (bytes.size() < NETWORK_HEADER_BYTES) {
        error = "shorter than the header";
        return false;
    }
    if (std::memcmp(bytes.data(), NETWORK_MAGIC, 4) != 0) {
        error = "not a network file (magic)";
        return false;
    }
    const uint8_t* field = bytes.data() + 4;
    const uint32_t version = getLittle(field, 4), inputs = getLittle(field + 4, 4),
                   hidden = getLittle(field + 8, 4), qa = getLittle(field + 12, 4),
                   qb = getLittle(field + 16, 4), scale = getLittle(field + 20, 4),
                   checksum = getLittle(field + 24, 4);
    if (version != NETWORK_VERSION) {
        error = "version " + std::to_string(version);
        return false;
    }
    if (inputs != NETWORK_INPUTS || hidden == 0 || hidden > 4096) {
        error = "shape " + std::to_string(inputs) + " x " + std::to_string(hidden);
        return false;
    }
    if (qa != NETWORK_QA || qb != NETWORK_QB || scale != NETWORK_SCALE) {
        error = "quantisation or scale";
        return false;
    }
    // An exact match here is what lets the reads below go without bounds checks. `hidden` is
    // already limited, so the expected size stays moderate.
    if (bytes.size() != NETWORK_HEADER_BYTES + networkPayloadBytes(hidden)) {
        error = "size " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    const uint8_t* in = bytes.data() + NETWORK_HEADER_BYTES;
    if (networkChecksum(in, bytes.size() - NETWORK_HEADER_BYTES) != checksum) {
        error = "checksum";
        return false;
    }
    // `net` is first written here, after the last check, so a refused file leaves it unchanged.
    net.hidden = int(hidden);
    // `in` is captured by reference, so each call goes on where the one before stopped; the calls
    // must keep the writer's order w1, b1, w2, b2.
    const auto read16 = [&in](std::vector<int16_t>& to, size_t count) {
        to.resize(count);
        for (size_t i = 0; i < count; ++i, in += 2)
            to[i] = int16_t(uint16_t(getLittle(in, 2)));
    };
    read16(net.w1, size_t(NETWORK_INPUTS) * hidden);
    read16(net.b1, hidden);
    read16(net.w2, 2 * size_t(hidden));
    net.b2 = int32_t(getLittle(in, 4));
    return true;
}

bool writeNetworkFile(const IntegerNetwork& net, const std::string& path, std::string& error) {
    const std::vector<uint8_t> bytes = networkFileBytes(net);
    return writeWholeFile(path, bytes.data(), bytes.size(), error);
}

QuantisationError quantisationError(const FloatNetwork& net, const IntegerNetwork& quantised,
                                    const std::vector<DataPosition>& positions) {
    QuantisationError e;
    for (const DataPosition& p : positions) {
        const double d = std::fabs(floatCentipawns(net, p) - integerCentipawns(quantised, p));
        // e.mean holds the plain sum until the division after the loop, which is skipped for an
        // empty list so that the mean stays 0.
        e.mean += d;
        e.max = std::max(e.max, d);
    }
    e.positions = positions.size();
    if (e.positions) e.mean /= double(e.positions);
    return e;
}
