// The network file and the integer network: written and read back unchanged, refused when
// damaged, and the integer evaluation close to the float model it was rounded from.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/train/fixture.h"
#include "train/network.h"
#include "train/trainer.h"

namespace {

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A network trained for a few epochs on the fixture, so that its weights have the sizes
// training gives them.
FloatNetwork trainedNetwork(const TrainingData& data) {
    TrainSettings settings;
    settings.hidden = 64;
    settings.epochs = 4;
    settings.batch = 64;
    settings.rate = 0.01f;
    TrainerState state = newTrainer(settings);
    TrainWorkers workers(2);
    for (int e = 0; e < settings.epochs; ++e)
        trainEpoch(state, data, workers, {});
    return state.net;
}

TEST(NetworkFile, WrittenAndReadBackUnchanged) {
    const IntegerNetwork net = quantiseNetwork(randomNetwork(64, 3));
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string error;
    ASSERT_TRUE(writeNetworkFile(net, dir.file("net.nnue"), error)) << error;
    const std::vector<uint8_t> bytes = readBytes(dir.file("net.nnue"));
    ASSERT_EQ(bytes.size(), NETWORK_HEADER_BYTES + networkPayloadBytes(64));
    EXPECT_EQ(std::memcmp(bytes.data(), "DRNN", 4), 0);
    IntegerNetwork back;
    ASSERT_TRUE(parseNetworkFile(bytes, back, error)) << error;
    EXPECT_TRUE(back == net);
}

TEST(NetworkFile, DamagedFilesAreRefusedWithTheReason) {
    const std::vector<uint8_t> good = networkFileBytes(quantiseNetwork(randomNetwork(32, 5)));
    struct Case {
        const char* name;
        size_t offset;  // byte to change, or the size to cut the file to when cut is set
        bool cut;
        const char* reason;
    };
    const Case cases[] = {
        {"magic", 0, false, "magic"},
        {"version", 4, false, "version"},
        {"inputs", 8, false, "shape"},
        {"quantisation", 16, false, "quantisation"},
        {"payload", NETWORK_HEADER_BYTES + 100, false, "checksum"},
        {"last byte", good.size() - 1, false, "checksum"},
        {"truncated", good.size() - 2, true, "size"},
        {"header only", NETWORK_HEADER_BYTES - 1, true, "header"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.offset);
        else
            bytes[c.offset] ^= 1;
        IntegerNetwork net;
        std::string error;
        EXPECT_FALSE(parseNetworkFile(bytes, net, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// The reported error is the mean and the largest difference over the sample; positions
// outside it stray no further than a few centipawns beyond the largest.
TEST(Quantisation, IntegerEvaluationFollowsTheFloatModel) {
    const TrainingData data = fixtureData(3000);
    const FloatNetwork net = trainedNetwork(data);
    const IntegerNetwork quantised = quantiseNetwork(net);
    const std::vector<DataPosition> sample = decodedPositions(data, data.validation);
    const QuantisationError reported = quantisationError(net, quantised, sample);
    ASSERT_EQ(reported.positions, data.validation.size());
    // Rounding w1 at 1/510 and w2 at 1/128 moves a score by a few centipawns, the final
    // truncation by less than one.
    EXPECT_LT(reported.mean, 6.0);
    EXPECT_LT(reported.max, 40.0);
    const std::vector<DataPosition> others = decodedPositions(data, data.training);
    for (const DataPosition& p : others)
        ASSERT_LE(std::fabs(floatCentipawns(net, p) - integerCentipawns(quantised, p)),
                  reported.max + 10.0);
}

// Output weights just short of half a grid step above a grid value all round down, and
// their errors add up; the rounding fitted on the training positions finds the ones to
// round up, for the held-out positions too, and keeps every output weight inside the 16-bit
// product's bound.
TEST(Quantisation, FittedRoundingLowersTheErrorOnOtherPositions) {
    const TrainingData data = fixtureData(3000);
    FloatNetwork net = trainedNetwork(data);
    for (float& w : net.w2)
        w = (std::floor(w * NETWORK_QB) + 0.45f) / NETWORK_QB;
    const IntegerNetwork plain = quantiseNetwork(net);
    const IntegerNetwork fitted = quantiseNetwork(net, decodedPositions(data, data.training));
    const std::vector<DataPosition> heldOut = decodedPositions(data, data.validation);
    const QuantisationError before = quantisationError(net, plain, heldOut);
    const QuantisationError after = quantisationError(net, fitted, heldOut);
    EXPECT_LT(after.mean, 0.5 * before.mean);
    EXPECT_EQ(fitted.w1, plain.w1);
    EXPECT_NE(fitted.w2, plain.w2);
    for (int16_t w : fitted.w2)
        EXPECT_LE(std::abs(int(w)), 127);
}

// Every weight at its clip limit, all 32 pieces on the board: the 16-bit accumulators reach
// their largest and must not wrap, and v x w2 must still fit in 16 bits.
TEST(Quantisation, WeightsAtTheirLimitsDoNotOverflow) {
    FloatNetwork net = randomNetwork(32, 1);
    for (float& w : net.w1)
        w = W1_LIMIT;
    for (float& w : net.b1)
        w = W1_LIMIT;
    for (int i = 0; i < 32; ++i) {
        net.w2[size_t(i)] = 0.125f;  // 8 / QB exactly
        net.w2[size_t(32 + i)] = -W2_LIMIT;
    }
    net.b2 = 0.5f;
    clipNetwork(net);
    const TrainingData data = fixtureData(1);
    DataPosition start;
    ASSERT_TRUE(decodeDataRecord(data.record(0), start));
    ASSERT_GE(start.pieceCount, 31);
    const IntegerNetwork q = quantiseNetwork(net);
    // Both halves saturate: 32 x 400 x (1/8 - 127/64) + 200 cp, within rounding of w2's limit.
    const float expected = (32 * (0.125f - W2_LIMIT) + 0.5f) * NETWORK_SCALE;
    EXPECT_NEAR(floatCentipawns(net, start), expected, 1.0);
    EXPECT_NEAR(integerCentipawns(q, start), expected, 2.0);

    for (float& w : net.w1)
        w = -W1_LIMIT;
    const IntegerNetwork negative = quantiseNetwork(net);
    // With every neuron below zero only b2 is left.
    EXPECT_EQ(integerCentipawns(negative, start), 200);
}

}  // namespace
