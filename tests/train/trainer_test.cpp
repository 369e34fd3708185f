// Training: an epoch lowers the loss, the gradient is the loss's derivative, the same seed and
// thread count give the same network, and a checkpoint resumes the run exactly.
#include <cmath>
#include <string>
#include <vector>

#include "board/random.h"
#include "tests/support.h"
#include "tests/train/fixture.h"
#include "train/checkpoint.h"
#include "train/trainer.h"

namespace {

TrainSettings smallSettings() {
    TrainSettings s;
    s.hidden = 64;
    s.epochs = 2;
    s.batch = 100;
    s.rate = 0.005f;
    s.seed = 11;
    return s;
}

bool sameState(const TrainerState& a, const TrainerState& b) {
    const auto same = [](const FloatNetwork& x, const FloatNetwork& y) {
        return x.hidden == y.hidden && x.w1 == y.w1 && x.b1 == y.b1 && x.w2 == y.w2 && x.b2 == y.b2;
    };
    return same(a.net, b.net) && same(a.moment1, b.moment1) && same(a.moment2, b.moment2) &&
           a.step == b.step && a.epochsDone == b.epochsDone && a.settings.seed == b.settings.seed;
}

TEST(Trainer, OneEpochLowersTheLoss) {
    const TrainingData data = fixtureData(3000);
    TrainerState state = newTrainer(smallSettings());
    TrainWorkers workers(2);
    const float lambda = state.settings.lambda;
    const double trainBefore = meanLoss(state.net, data, data.training, lambda, workers);
    const double validationBefore = meanLoss(state.net, data, data.validation, lambda, workers);
    const EpochReport report = trainEpoch(state, data, workers, {});
    EXPECT_LT(meanLoss(state.net, data, data.training, lambda, workers), 0.8 * trainBefore);
    EXPECT_LT(meanLoss(state.net, data, data.validation, lambda, workers), 0.8 * validationBefore);
    EXPECT_GT(report.trainLoss, 0.0);
    EXPECT_EQ(state.epochsDone, 1);
}

// The summed loss against central differences of positionLoss, which runs the separate float
// forward pass, for weights of every array that the positions use.
TEST(Trainer, GradientAgreesWithFiniteDifferences) {
    const TrainingData data = fixtureData(200);
    std::vector<uint32_t> records(data.training.begin(), data.training.begin() + 40);
    FloatNetwork net = randomNetwork(32, 9);
    // Bigger output weights and a bias push the accumulators well into SCReLU's bend.
    for (float& w : net.w2)
        w *= 20;
    for (float& b : net.b1)
        b = 0.3f;
    FloatNetwork gradient;
    const double summed = lossGradient(net, data, records, 0.25f, gradient);

    const auto total = [&](const FloatNetwork& n) {
        double sum = 0;
        for (const DataPosition& p : decodedPositions(data, records))
            sum += positionLoss(n, p, 0.25f);
        return sum;
    };
    EXPECT_NEAR(summed, total(net), 1e-4 * summed);

    DataPosition first;
    decodeDataRecord(data.record(records[0]), first);
    PositionFeatures features;
    positionFeatures(first, features);
    struct Probe {
        std::vector<float> FloatNetwork::*array;  // null for b2
        size_t index;
    };
    std::vector<Probe> probes;
    uint64_t state = 3;
    for (int i = 0; i < 6; ++i) {
        const int own = features.own[nextRandom(state) % size_t(features.count)];
        const int other = features.other[nextRandom(state) % size_t(features.count)];
        probes.push_back({&FloatNetwork::w1, size_t(own) * 32 + nextRandom(state) % 32});
        probes.push_back({&FloatNetwork::w1, size_t(other) * 32 + nextRandom(state) % 32});
        probes.push_back({&FloatNetwork::b1, nextRandom(state) % 32});
        probes.push_back({&FloatNetwork::w2, nextRandom(state) % 64});
    }
    probes.push_back({nullptr, 0});
    const float h = 1e-3f;
    int checked = 0;
    for (const Probe& probe : probes) {
        FloatNetwork plus = net, minus = net;
        float& up = probe.array ? (plus.*probe.array)[probe.index] : plus.b2;
        float& down = probe.array ? (minus.*probe.array)[probe.index] : minus.b2;
        const float analytic = probe.array ? (gradient.*probe.array)[probe.index] : gradient.b2;
        up += h;
        down -= h;
        const double numeric = (total(plus) - total(minus)) / (2.0 * double(h));
        EXPECT_NEAR(analytic, numeric, 0.02 * std::fabs(numeric) + 2e-4)
            << "array element " << probe.index;
        checked += std::fabs(numeric) > 1e-3;
    }
    // Most probes carry a real slope, so the comparison is not of zeros.
    EXPECT_GE(checked, int(probes.size()) / 2);
}

TEST(Trainer, SameSeedAndThreadsGiveTheSameNetwork) {
    const TrainingData data = fixtureData(2000);
    TrainWorkers workers(3);
    TrainerState a = newTrainer(smallSettings()), b = newTrainer(smallSettings());
    trainEpoch(a, data, workers, {});
    trainEpoch(b, data, workers, {});
    EXPECT_TRUE(sameState(a, b));

    TrainSettings otherSeed = smallSettings();
    otherSeed.seed = 12;
    TrainerState c = newTrainer(otherSeed);
    trainEpoch(c, data, workers, {});
    EXPECT_NE(a.net.w1, c.net.w1);
}

// Two epochs in one go, and one epoch, a checkpoint through a file, and one more epoch.
TEST(Trainer, ResumingFromACheckpointGivesTheUninterruptedNetwork) {
    const TrainingData data = fixtureData(2000);
    TrainWorkers workers(2);
    TrainerState straight = newTrainer(smallSettings());
    trainEpoch(straight, data, workers, {});
    trainEpoch(straight, data, workers, {});

    TrainerState first = newTrainer(smallSettings());
    trainEpoch(first, data, workers, {});
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string error;
    ASSERT_TRUE(writeCheckpoint(first, dir.file("run.checkpoint"), error)) << error;
    TrainerState resumed;
    ASSERT_TRUE(readCheckpoint(dir.file("run.checkpoint"), resumed, error)) << error;
    EXPECT_TRUE(sameState(first, resumed));
    trainEpoch(resumed, data, workers, {});
    EXPECT_TRUE(sameState(straight, resumed));
}

TEST(Trainer, DamagedCheckpointsAreRefused) {
    const std::vector<uint8_t> good = checkpointBytes(newTrainer(smallSettings()));
    TrainerState state;
    std::string error;
    ASSERT_TRUE(parseCheckpoint(good, state, error)) << error;
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 4;
    EXPECT_FALSE(parseCheckpoint(flipped, state, error));
    EXPECT_NE(error.find("checksum"), std::string::npos) << error;
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    EXPECT_FALSE(parseCheckpoint(magic, state, error));
    EXPECT_NE(error.find("not a trainer checkpoint"), std::string::npos) << error;
    EXPECT_FALSE(parseCheckpoint({good.begin(), good.begin() + 100}, state, error));
}

TEST(Trainer, ScheduleFallsFromTheRateToItsFinalShare) {
    EXPECT_FLOAT_EQ(scheduledRate(0.01f, 0, 100), 0.01f);
    EXPECT_FLOAT_EQ(scheduledRate(0.01f, 50, 100), 0.01f * (FINAL_RATE_SHARE + 1) / 2);
    EXPECT_FLOAT_EQ(scheduledRate(0.01f, 100, 100), 0.01f * FINAL_RATE_SHARE);
    EXPECT_GT(scheduledRate(0.01f, 30, 100), scheduledRate(0.01f, 31, 100));
}

}  // namespace
