#include "train/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "board/random.h"

// The hot loops below are written once and compiled twice: for any x86-64 (or other) CPU, and
// with AVX2 for the CPUs that have it, chosen when the program starts. The two may round
// differently, so a network is reproducible on one machine and binary, not across CPUs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRAIN_HAS_AVX2 1
#endif
// Inlined into both versions, so that each is compiled with its own instructions.
#define TRAIN_INLINE inline __attribute__((always_inline))

namespace {

// What one worker computes on: a run of records and its own gradient buffers.
struct Slice {
    const FloatNetwork* net;
    const uint8_t* bytes;
    const uint32_t* records;
    size_t count;
    float lambda;
    FloatNetwork* gradient;  // summed into; unused by the forward pass
    uint8_t* touched;        // by feature: 1 once the feature's w1 row took a gradient
    float* scratch;          // 4 x hidden floats
};

FloatNetwork zeroNetwork(int hidden) {
    FloatNetwork z;
    z.hidden = hidden;
    z.w1.assign(size_t(NETWORK_INPUTS) * size_t(hidden), 0.0f);
    z.b1.assign(size_t(hidden), 0.0f);
    z.w2.assign(2 * size_t(hidden), 0.0f);
    return z;
}

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

float targetOf(const DataPosition& position, float lambda) {
    return lambda * 0.5f * float(position.result) +
           (1 - lambda) * sigmoid(float(position.score) / LOSS_SCALE);
}

// Eight floats as one value, so that the tiles below are held in registers: one AVX2
// register, or two SSE ones.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int LANES = 8;

// acc = bias + the rows of the features, a tile of TILE neurons at a time: the tile's sums stay
// in registers while the rows stream past.
template <int TILE>
TRAIN_INLINE void accumulate(float* __restrict acc, const float* __restrict bias,
                             const float* __restrict w1, const int* features, int count,
                             int hidden) {
    constexpr int N = TILE / LANES;
    for (int c = 0; c < hidden; c += TILE) {
        Lanes tile[N];
        std::memcpy(tile, bias + c, sizeof tile);
        for (int f = 0; f < count; ++f) {
            const float* row = w1 + size_t(features[f]) * size_t(hidden) + c;
            for (int k = 0; k < N; ++k) {
                Lanes r;
                std::memcpy(&r, row + k * LANES, sizeof r);
                tile[k] += r;
            }
        }
        std::memcpy(acc + c, tile, sizeof tile);
    }
}

// The rows of the features += g, a tile at a time with g's tile in registers.
template <int TILE>
TRAIN_INLINE void addToRows(float* __restrict gw1, const int* features, int count,
                            const float* __restrict g, int hidden) {
    constexpr int N = TILE / LANES;
    for (int c = 0; c < hidden; c += TILE) {
        Lanes tile[N];
        std::memcpy(tile, g + c, sizeof tile);
        for (int f = 0; f < count; ++f) {
            float* row = gw1 + size_t(features[f]) * size_t(hidden) + c;
            for (int k = 0; k < N; ++k) {
                Lanes r;
                std::memcpy(&r, row + k * LANES, sizeof r);
                r += tile[k];
                std::memcpy(row + k * LANES, &r, sizeof r);
            }
        }
    }
}

TRAIN_INLINE void accumulateBoth(const FloatNetwork& net, const PositionFeatures& features,
                                 float* own, float* other) {
    const int h = net.hidden;
    if (h % 64 == 0) {
        accumulate<64>(own, net.b1.data(), net.w1.data(), features.own, features.count, h);
        accumulate<64>(other, net.b1.data(), net.w1.data(), features.other, features.count, h);
    } else {
        accumulate<32>(own, net.b1.data(), net.w1.data(), features.own, features.count, h);
        accumulate<32>(other, net.b1.data(), net.w1.data(), features.other, features.count, h);
    }
}

// x clamped into [0, 1], lane by lane: comparisons give all-ones masks that select the bits.
typedef int32_t LaneMask __attribute__((vector_size(32)));

// (Passed by reference: a vector value in an argument or a result would depend on the ABI.)
TRAIN_INLINE void clampUnit(const Lanes& x, Lanes& c) {
    const Lanes zero = {}, one = zero + 1.0f;
    const Lanes positive = Lanes(LaneMask(x) & (x > zero));
    const LaneMask below = positive < one;
    c = Lanes((LaneMask(positive) & below) | (LaneMask(one) & ~below));
}

// sum_i w2[i] x screlu(acc[i]): eight running sums, added up in a fixed order.
TRAIN_INLINE float screluDot(const float* __restrict acc, const float* __restrict w2, int h) {
    Lanes sums = {};
    for (int i = 0; i < h; i += LANES) {
        Lanes x, w;
        std::memcpy(&x, acc + i, sizeof x);
        std::memcpy(&w, w2 + i, sizeof w);
        Lanes c;
        clampUnit(x, c);
        sums += w * c * c;
    }
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) +
           ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

// The derivative of the loss through one half: w2's gradient, and the accumulator's.
// d screlu(x) / dx is 2x inside (0, 1), else 0; the clamped value is already 0 below.
TRAIN_INLINE void backHalf(const float* __restrict acc, const float* __restrict w2, float d, int h,
                           float* __restrict gw2, float* __restrict gAcc) {
    const Lanes zero = {}, one = zero + 1.0f, twoD = zero + 2.0f * d;
    for (int i = 0; i < h; i += LANES) {
        Lanes x, w, g;
        std::memcpy(&x, acc + i, sizeof x);
        std::memcpy(&w, w2 + i, sizeof w);
        std::memcpy(&g, gw2 + i, sizeof g);
        Lanes c;
        clampUnit(x, c);
        g += (zero + d) * c * c;
        const Lanes slope = Lanes(LaneMask(twoD * w * c) & (x < one));
        std::memcpy(gw2 + i, &g, sizeof g);
        std::memcpy(gAcc + i, &slope, sizeof slope);
    }
}

// The summed loss of the slice's records and, when Backward, its gradient.
template <bool Backward>
TRAIN_INLINE double runSlice(const Slice& s) {
    const FloatNetwork& net = *s.net;
    const int h = net.hidden;
    float* own = s.scratch;
    float* other = own + h;
    float* gOwn = other + h;
    float* gOther = gOwn + h;
    const float* w2 = net.w2.data();
    constexpr float OUTPUT_TO_LOGIT = float(NETWORK_SCALE) / LOSS_SCALE;
    double loss = 0, gb2 = 0;
    DataPosition position;
    PositionFeatures features;
    for (size_t n = 0; n < s.count; ++n) {
        decodeDataRecord(s.bytes + size_t(s.records[n]) * DATA_RECORD_BYTES, position);
        positionFeatures(position, features);
        accumulateBoth(net, features, own, other);
        const float out = net.b2 + screluDot(own, w2, h) + screluDot(other, w2 + h, h);
        const float p = sigmoid(out * OUTPUT_TO_LOGIT);
        const float error = p - targetOf(position, s.lambda);
        loss += double(error) * error;
        if (!Backward) continue;

        const float d = 2.0f * error * p * (1.0f - p) * OUTPUT_TO_LOGIT;  // dLoss / dout
        gb2 += d;
        FloatNetwork& g = *s.gradient;
        backHalf(own, w2, d, h, g.w2.data(), gOwn);
        backHalf(other, w2 + h, d, h, g.w2.data() + h, gOther);
        float* __restrict gb1 = g.b1.data();
        for (int i = 0; i < h; ++i)
            gb1[i] += gOwn[i] + gOther[i];
        for (int f = 0; f < features.count; ++f)
            s.touched[features.own[f]] = s.touched[features.other[f]] = 1;
        if (h % 64 == 0) {
            addToRows<64>(g.w1.data(), features.own, features.count, gOwn, h);
            addToRows<64>(g.w1.data(), features.other, features.count, gOther, h);
        } else {
            addToRows<32>(g.w1.data(), features.own, features.count, gOwn, h);
            addToRows<32>(g.w1.data(), features.other, features.count, gOther, h);
        }
    }
    if (Backward) s.gradient->b2 += float(gb2);
    return loss;
}

double sliceGeneric(const Slice& s, bool backward) {
    return backward ? runSlice<true>(s) : runSlice<false>(s);
}

#ifdef TRAIN_HAS_AVX2
__attribute__((target("avx2"))) double sliceAvx2(const Slice& s, bool backward) {
    return backward ? runSlice<true>(s) : runSlice<false>(s);
}
#endif

double runSliceBest(const Slice& s, bool backward) {
#ifdef TRAIN_HAS_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return sliceAvx2(s, backward);
#endif
    return sliceGeneric(s, backward);
}

// One AdamW step on weights [first, last) of one array. The gradient is the sum of the
// workers' buffers in worker order (each cleared for the next minibatch), times `scale`.
struct AdamStep {
    float rate, scale, correction1, correction2;  // corrections: 1 / (1 - beta^step)
};

void adamUpdate(const AdamStep& a, float* __restrict w, float* __restrict m, float* __restrict v,
                const std::vector<float*>& parts, size_t first, size_t last, float limit,
                float decay) {
    constexpr size_t BLOCK = 256;
    for (size_t start = first; start < last; start += BLOCK) {
        const size_t count = std::min(BLOCK, last - start);
        float g[BLOCK] = {};
        for (float* part : parts) {
            float* __restrict p = part + start;
            for (size_t j = 0; j < count; ++j) {
                g[j] += p[j];
                p[j] = 0;
            }
        }
        for (size_t j = 0; j < count; ++j) {
            const size_t k = start + j;
            const float grad = g[j] * a.scale;
            m[k] = ADAM_BETA1 * m[k] + (1 - ADAM_BETA1) * grad;
            v[k] = ADAM_BETA2 * v[k] + (1 - ADAM_BETA2) * grad * grad;
            const float step =
                m[k] * a.correction1 / (std::sqrt(v[k] * a.correction2) + ADAM_EPSILON);
            const float updated = w[k] - a.rate * (step + decay * w[k]);
            const float low = updated > -limit ? updated : -limit;
            w[k] = low < limit ? low : limit;
        }
    }
}

// The worker buffers' copies of one array.
std::vector<float*> partsOf(std::vector<FloatNetwork>& grads,
                            std::vector<float> FloatNetwork::*array) {
    std::vector<float*> parts;
    for (FloatNetwork& g : grads)
        parts.push_back((g.*array).data());
    return parts;
}

// AdamW on the whole network from the workers' summed gradients: w1's rows shared out among
// the workers, the small arrays on worker 0. A worker's w1 row that took no gradient holds
// zeros and is left out of the sum.
void adamStep(TrainerState& state, std::vector<FloatNetwork>& grads,
              std::vector<std::vector<uint8_t>>& touched, size_t batchSize, float rate,
              TrainWorkers& workers) {
    ++state.step;
    const double steps = double(state.step);
    const AdamStep a{rate, 1.0f / float(batchSize),
                     float(1 / (1 - std::pow(double(ADAM_BETA1), steps))),
                     float(1 / (1 - std::pow(double(ADAM_BETA2), steps)))};
    FloatNetwork &net = state.net, &m = state.moment1, &v = state.moment2;
    const std::vector<float*> b1Parts = partsOf(grads, &FloatNetwork::b1);
    const std::vector<float*> w2Parts = partsOf(grads, &FloatNetwork::w2);
    const size_t h = size_t(net.hidden), T = size_t(workers.count());
    workers.run([&](int w) {
        std::vector<float*> rowParts;
        rowParts.reserve(T);
        for (size_t row = NETWORK_INPUTS * size_t(w) / T; row < NETWORK_INPUTS * size_t(w + 1) / T;
             ++row) {
            rowParts.clear();
            for (size_t t = 0; t < T; ++t)
                if (touched[t][row]) {
                    rowParts.push_back(grads[t].w1.data());
                    touched[t][row] = 0;
                }
            adamUpdate(a, net.w1.data(), m.w1.data(), v.w1.data(), rowParts, row * h, (row + 1) * h,
                       W1_LIMIT, WEIGHT_DECAY);
        }
        if (w != 0) return;
        adamUpdate(a, net.b1.data(), m.b1.data(), v.b1.data(), b1Parts, 0, h, W1_LIMIT, 0);
        adamUpdate(a, net.w2.data(), m.w2.data(), v.w2.data(), w2Parts, 0, 2 * h, W2_LIMIT,
                   WEIGHT_DECAY);
        std::vector<float*> b2Parts;
        for (FloatNetwork& g : grads)
            b2Parts.push_back(&g.b2);
        // b2 is an int32 at QA x QB; a bound of 1000 (400,000 cp) keeps it far inside.
        adamUpdate(a, &net.b2, &m.b2, &v.b2, b2Parts, 0, 1, 1000.0f, 0);
    });
}

// The epoch's order: Fisher-Yates from the seed and the epoch's number alone, so that a
// resumed run shuffles as the uninterrupted one did.
void shuffleForEpoch(std::vector<uint32_t>& order, uint64_t seed, int epoch) {
    uint64_t state = seed ^ (uint64_t(epoch + 1) * 0xD1B54A32D192ED03ull);
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[nextRandom(state) % i]);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TrainerState newTrainer(const TrainSettings& settings) {
    TrainerState state;
    state.settings = settings;
    state.net = randomNetwork(settings.hidden, settings.seed);
    clipNetwork(state.net);
    state.moment1 = zeroNetwork(settings.hidden);
    state.moment2 = zeroNetwork(settings.hidden);
    return state;
}

float scheduledRate(float rate, uint64_t step, uint64_t steps) {
    const double progress = steps ? std::min(1.0, double(step) / double(steps)) : 1.0;
    const double cosine = (1 + std::cos(3.14159265358979323846 * progress)) / 2;
    return float(rate * (FINAL_RATE_SHARE + (1 - FINAL_RATE_SHARE) * cosine));
}

double positionLoss(const FloatNetwork& net, const DataPosition& position, float lambda) {
    const double cp = floatCentipawns(net, position);
    const double p = 1 / (1 + std::exp(-cp / LOSS_SCALE));
    const double error = p - targetOf(position, lambda);
    return error * error;
}

double lossGradient(const FloatNetwork& net, const TrainingData& data,
                    const std::vector<uint32_t>& records, float lambda, FloatNetwork& gradient) {
    gradient = zeroNetwork(net.hidden);
    std::vector<float> scratch(4 * size_t(net.hidden));
    std::vector<uint8_t> touched(NETWORK_INPUTS);
    const Slice s{&net,   data.bytes.data(), records.data(), records.size(),
                  lambda, &gradient,         touched.data(), scratch.data()};
    return runSliceBest(s, true);
}

double meanLoss(const FloatNetwork& net, const TrainingData& data,
                const std::vector<uint32_t>& records, float lambda, TrainWorkers& workers) {
    if (records.empty()) return 0;
    const size_t T = size_t(workers.count());
    std::vector<double> sums(T);
    workers.run([&](int w) {
        std::vector<float> scratch(4 * size_t(net.hidden));
        const size_t from = records.size() * size_t(w) / T;
        const size_t to = records.size() * size_t(w + 1) / T;
        const Slice s{&net,    data.bytes.data(), records.data() + from, to - from, lambda,
                      nullptr, nullptr,           scratch.data()};
        sums[size_t(w)] = runSliceBest(s, false);
    });
    double total = 0;
    for (double sum : sums)
        total += sum;
    return total / double(records.size());
}

EpochReport trainEpoch(TrainerState& state, const TrainingData& data, TrainWorkers& workers,
                       const std::function<void(const EpochProgress&)>& progress) {
    const auto start = std::chrono::steady_clock::now();
    const TrainSettings& settings = state.settings;
    const size_t T = size_t(workers.count()), batch = size_t(settings.batch);
    std::vector<uint32_t> order = data.training;
    shuffleForEpoch(order, settings.seed, state.epochsDone);

    const uint64_t batches = (order.size() + batch - 1) / batch;
    const uint64_t steps = batches * uint64_t(settings.epochs);
    std::vector<FloatNetwork> grads(T, zeroNetwork(settings.hidden));
    std::vector<std::vector<uint8_t>> touched(T, std::vector<uint8_t>(NETWORK_INPUTS));
    std::vector<std::vector<float>> scratch(T, std::vector<float>(4 * size_t(settings.hidden)));
    std::vector<double> losses(T);
    double lossSum = 0;
    float rate = settings.rate;
    double lastReport = 0;
    for (size_t first = 0; first < order.size(); first += batch) {
        const size_t n = std::min(batch, order.size() - first);
        workers.run([&](int w) {
            const size_t from = first + n * size_t(w) / T, to = first + n * size_t(w + 1) / T;
            const Slice s{&state.net,
                          data.bytes.data(),
                          order.data() + from,
                          to - from,
                          settings.lambda,
                          &grads[size_t(w)],
                          touched[size_t(w)].data(),
                          scratch[size_t(w)].data()};
            losses[size_t(w)] = runSliceBest(s, true);
        });
        for (double loss : losses)
            lossSum += loss;
        rate = scheduledRate(settings.rate, state.step, steps);
        adamStep(state, grads, touched, n, rate, workers);

        const double seconds = secondsSince(start);
        if (progress && seconds - lastReport >= 1.0) {
            lastReport = seconds;
            progress({first + n, order.size(), lossSum / double(first + n), seconds});
        }
    }
    ++state.epochsDone;
    const double seconds = secondsSince(start);
    return {order.empty() ? 0 : lossSum / double(order.size()), seconds,
            double(order.size()) / std::max(seconds, 1e-9), rate};
}
