// The fast tuner: traced positions against the evaluation, its error against computeError,
// the gradient, the descent with its frozen weights, the weights file and the hold-out split.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/tables.h"
#include "eval/weights_file.h"
#include "platform/process.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"
#include "tune/gradient.h"
#include "tune/optimiser.h"
#include "tune/pool.h"

namespace {

// Openings, middlegames, endgames, promotions (phase above 64), passed and doubled pawns,
// outposts, rooks on open files and the seventh: every kind of term.
const char* const Fixture[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 2 11",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 4 11",
    "r3k2r/pp1bqppp/2nbpn2/3p4/3P4/2NBPN2/PPQB1PPP/R3K2R w KQkq - 6 9",
    "3r2k1/1P3ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1",
    "8/5pk1/6p1/7p/R6P/6P1/r4PK1/8 w - - 0 40",
    "8/4kp2/4p1p1/3nP2p/7P/2B3P1/5PK1/8 b - - 0 35",
    "8/pp3kpp/2n2p2/8/3N4/5P2/PP3KPP/8 w - - 0 30",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "QQQQQQQ1/8/8/8/8/8/6p1/K6k w - - 0 1",
    "4k3/1r6/8/3N4/4P3/3N4/2P1P3/4K3 w - - 0 1",
    "r3k3/1P4P1/8/2pPp3/2P1Pn2/8/1p4p1/R3K2R b - - 0 1",
    "6k1/1R4pp/8/3n4/8/2P5/2P2PPP/6K1 b - - 0 1",
    "rq4k1/1P6/8/8/8/8/6p1/R3Q1K1 w - - 0 1",
};

std::vector<TuningRecord> fixtureRecords() {
    std::vector<TuningRecord> records;
    int i = 0;
    for (const char* fen : Fixture) {
        TuningRecord r{};
        r.result = (i++ % 3) * 0.5;
        std::snprintf(r.fen, sizeof r.fen, "%s", fen);
        records.push_back(r);
    }
    return records;
}

// The fixture, and when the shared data is there the first 3000 of its positions as well.
std::vector<TuningRecord> sampleRecords() {
    std::vector<TuningRecord> records = fixtureRecords();
    TempDir dir;
    const std::string file = dir.file("sample.fen");
    std::string why;
    if (!tuningPositions(3000, file, why)) return records;
    for (const TuningRecord& r : loadPositions(file))
        records.push_back(r);
    return records;
}

std::vector<int32_t> defaults() {
    return std::vector<int32_t>(DefaultWeights, DefaultWeights + WEIGHT_COUNT);
}

std::vector<bool> fixedSet() {
    std::vector<bool> frozen(WEIGHT_COUNT);
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        frozen[size_t(w)] = isFixedWeight(w);
    return frozen;
}

// The default weights with every free weight moved at random by up to `spread`.
std::vector<int32_t> perturbed(const std::vector<bool>& frozen, int spread, unsigned seed) {
    std::vector<int32_t> weights = defaults();
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> step(-spread, spread);
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        if (!frozen[size_t(w)]) weights[size_t(w)] += step(generator);
    return weights;
}

// The evaluation from White's view under the tables currently derived.
int whiteEval(const TuningRecord& record) {
    auto pos = std::make_unique<Position>();
    EXPECT_TRUE(pos->setFen(record.fen)) << record.fen;
    AttackMaps maps;
    const int e = evaluate(maps, *pos);
    return pos->side == White ? e : -e;
}

struct RestoreDefaults : ::testing::Test {
    void TearDown() override { deriveEvalTables(defaults()); }
};

using TracedPositions = RestoreDefaults;

TEST_F(TracedPositions, LinearFormReproducesTheEvaluationUnderOtherWeights) {
    const std::vector<TuningRecord> records = sampleRecords();
    // Frozen as the design says, and nothing frozen at all (every weight in the terms).
    for (const bool freezeFixed : {true, false}) {
        const std::vector<bool> frozen =
            freezeFixed ? fixedSet() : std::vector<bool>(WEIGHT_COUNT, false);
        deriveEvalTables(defaults());
        const TracedSet set = traceRecords(records, defaults(), frozen, 4);
        ASSERT_EQ(set.positions.size(), records.size());
        EXPECT_EQ(set.mismatches, 0);
        for (const TracedTerm& term : set.terms)
            ASSERT_FALSE(frozen[term.weight]);

        // The trace was taken under the defaults; the same form must give the evaluation
        // under other values of the free weights.
        for (const unsigned seed : {1u, 2u}) {
            const std::vector<int32_t> weights = perturbed(frozen, 40, seed);
            deriveEvalTables(weights);
            int wrong = 0;
            for (size_t i = 0; i < records.size(); ++i)
                wrong += tracedEval(set, set.positions[i], weights) != whiteEval(records[i]);
            EXPECT_EQ(wrong, 0) << "frozen fixed " << freezeFixed << ", seed " << seed;
        }
    }
}

TEST_F(TracedPositions, ErrorEqualsComputeErrorWithItsChunks) {
    // 16 fixture positions and the sample: twelve chunks with a remainder left out.
    const std::vector<TuningRecord> records = sampleRecords();
    ASSERT_NE(records.size() % TUNING_WORKERS, 0u);
    const std::vector<bool> frozen = fixedSet();
    const TracedSet set = traceRecords(records, defaults(), frozen, 3);
    TuningPool pool;
    for (const unsigned seed : {0u, 7u}) {
        const std::vector<int32_t> weights = seed ? perturbed(frozen, 25, seed) : defaults();
        deriveEvalTables(weights);
        for (const double K : {0.8, 1.3}) {
            const double pooled = computeError(pool, records, K);
            EXPECT_NEAR(chunkedTracedError(set, weights, K, 5), pooled, 1e-12 * pooled);
        }
    }
    // Fewer than twelve positions: nothing is used, as in computeError.
    std::vector<TuningRecord> few(records.begin(), records.begin() + 11);
    EXPECT_EQ(chunkedTracedError(traceRecords(few, defaults(), frozen, 2), defaults(), 1.0, 2),
              0.0);
}

TEST(TracedGradient, MatchesDifferencesAndAStepLowersTheError) {
    deriveEvalTables(defaults());
    const std::vector<bool> frozen = fixedSet();
    const TracedSet set = traceRecords(fixtureRecords(), defaults(), frozen, 2);
    const double K = 1.1;
    const std::vector<int32_t> start = defaults();
    std::vector<double> w(start.begin(), start.end()), gradient, ignored;
    const double error = tracedGradient(set, w, K, 2, gradient);

    // Central differences on the weights that matter most here.
    std::vector<int> order(WEIGHT_COUNT);
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::fabs(gradient[size_t(a)]) > std::fabs(gradient[size_t(b)]);
    });
    ASSERT_GT(std::fabs(gradient[size_t(order[0])]), 0.0);
    for (int k = 0; k < 5; ++k) {
        const size_t i = size_t(order[size_t(k)]);
        std::vector<double> up = w, down = w;
        up[i] += 0.01;
        down[i] -= 0.01;
        const double numeric =
            (tracedGradient(set, up, K, 2, ignored) - tracedGradient(set, down, K, 2, ignored)) /
            0.02;
        EXPECT_NEAR(gradient[i], numeric, 1e-4 * std::fabs(gradient[i])) << paramLabel(int(i));
    }
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        if (frozen[size_t(i)]) {
            ASSERT_EQ(gradient[size_t(i)], 0.0) << paramLabel(i);
        }

    std::vector<double> stepped = w;
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        stepped[size_t(i)] -= 0.5 * gradient[size_t(i)] / std::fabs(gradient[size_t(order[0])]);
    EXPECT_LT(tracedGradient(set, stepped, K, 2, ignored), error);
}

TEST(Descent, LowersTheErrorAndLeavesFrozenWeightsAlone) {
    deriveEvalTables(defaults());
    std::vector<bool> frozen = fixedSet();
    // Widen the frozen set by a whole parameter, as --freeze does.
    for (const ParamDescriptor& d : ParamTable)
        if (std::string(d.name) == "Mid_Knight")
            for (int j = 0; j < d.length; ++j)
                frozen[size_t(d.offset + j)] = true;
    const TracedSet set = traceRecords(fixtureRecords(), defaults(), frozen, 2);
    DescentSettings settings;
    settings.iterations = 50;
    settings.threads = 2;
    settings.progress = false;
    DescentReport report;
    const double K = 1.0;
    const std::vector<int32_t> tuned = descend(set, defaults(), K, settings, nullptr, report);

    ASSERT_EQ(report.trainError.size(), 50u);
    EXPECT_LT(report.trainError.back(), report.trainError.front());
    EXPECT_LT(tracedError(set, tuned, K, 2), tracedError(set, defaults(), K, 2));
    int changed = 0;
    for (int w = 0; w < WEIGHT_COUNT; ++w) {
        if (frozen[size_t(w)]) {
            ASSERT_EQ(tuned[size_t(w)], DefaultWeights[w]) << paramLabel(w);
        }
        changed += tuned[size_t(w)] != DefaultWeights[w];
    }
    EXPECT_GT(changed, 0);

    // What the tuner writes is a weights file the engines accept as it is.
    TempDir dir;
    const std::string file = dir.file("drelva.txt");
    writeWeights(tuned, file);
    std::vector<int32_t> loaded = defaults();
    std::string error;
    ASSERT_TRUE(readWeightsFile(file, false, loaded, error)) << error;
    EXPECT_EQ(loaded, tuned);
}

TEST(HoldOut, DisjointStableAndAboutATenth) {
    std::vector<TuningRecord> records = sampleRecords();
    // Without the shared data, enough distinct positions to see the proportion.
    for (int i = 0; records.size() < 3000; ++i) {
        TuningRecord r{};
        std::snprintf(r.fen, sizeof r.fen, "4k3/8/8/8/8/8/8/4K3 w - - %d %d", i % 100, i / 100 + 1);
        records.push_back(r);
    }
    std::vector<TuningRecord> training, holdOut;
    splitHoldOut(records, training, holdOut);
    EXPECT_EQ(training.size() + holdOut.size(), records.size());
    std::set<std::string> held;
    for (const TuningRecord& r : holdOut)
        held.insert(r.fen);
    for (const TuningRecord& r : training)
        ASSERT_EQ(held.count(r.fen), 0u) << r.fen;
    EXPECT_GT(holdOut.size(), records.size() * 8 / 100);
    EXPECT_LT(holdOut.size(), records.size() * 12 / 100);

    // The split depends on the position alone, not on the order of the file.
    std::shuffle(records.begin(), records.end(), std::mt19937(3));
    std::vector<TuningRecord> training2, holdOut2;
    splitHoldOut(records, training2, holdOut2);
    std::set<std::string> held2;
    for (const TuningRecord& r : holdOut2)
        held2.insert(r.fen);
    EXPECT_EQ(held2, held);
}

}  // namespace

namespace {

TEST(TuneTool, FitsTunesChecksAndWritesAWeightsFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    {
        std::ofstream out(dir.file("positions.fen"));
        int i = 0;
        for (const char* fen : Fixture)
            out << "10="[i++ % 3] << ' ' << fen << '\n';
    }
    const std::string output = dir.file("tuned.txt");
    const std::string command = std::string(DRELVA_UTIL_PATH) + " tune " +
                                shellQuote(dir.file("positions.fen")) +
                                " --iterations 20 --quiet --check" +
                                " --freeze End_King --output " + shellQuote(output) + " 2>&1";
    std::string text;
    ASSERT_EQ(runShell(command, text), 0) << text;

    EXPECT_NE(text.find("calculate optimal K:"), std::string::npos) << text;
    EXPECT_NE(text.find("mismatches 0"), std::string::npos) << text;
    // End_King frozen as well: its 64 values less the given rank-4 row.
    int endKing = -1;  // the offset of End_King
    for (const ParamDescriptor& d : ParamTable)
        if (std::string(d.name) == "End_King") endKing = d.offset;
    ASSERT_GE(endKing, 0);
    int free = 0;
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        if (!isFixedWeight(w) && (w < endKing || w >= endKing + 64)) ++free;
    const std::string freeLine =
        "free weights: " + std::to_string(free) + " of " + std::to_string(WEIGHT_COUNT);
    EXPECT_NE(text.find(freeLine), std::string::npos) << text;
    // Both comparisons with computeError agree.
    size_t checks = 0;
    for (size_t at = 0; (at = text.find("relative difference ", at)) != std::string::npos;
         ++checks) {
        at += 20;
        EXPECT_LT(std::atof(text.c_str() + at), 1e-9) << text;
    }
    EXPECT_EQ(checks, 2u) << text;

    std::vector<int32_t> loaded = defaults();
    std::string error;
    ASSERT_TRUE(readWeightsFile(output, false, loaded, error)) << error;
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(loaded[size_t(endKing + j)], DefaultWeights[endKing + j]);

    // With more evidence asked for than 16 positions hold, every weight keeps its value.
    const std::string kept = dir.file("kept.txt");
    const std::string quiet = std::string(" >") + NULL_DEVICE + " 2>&1";
    std::string ignored;
    ASSERT_EQ(
        runShell(std::string(DRELVA_UTIL_PATH) + " tune " + shellQuote(dir.file("positions.fen")) +
                     " --iterations 5 --quiet --min-positions 100 --output " + shellQuote(kept) +
                     quiet,
                 ignored),
        0);
    ASSERT_TRUE(readWeightsFile(kept, false, loaded, error)) << error;
    EXPECT_EQ(loaded, defaults());

    // Bad arguments are refused with the usage.
    EXPECT_NE(runShell(std::string(DRELVA_UTIL_PATH) + " tune" + quiet, ignored), 0);
    EXPECT_NE(runShell(std::string(DRELVA_UTIL_PATH) + " tune " +
                           shellQuote(dir.file("positions.fen")) + " --freeze Mid_Nothing" + quiet,
                       ignored),
              0);
}

}  // namespace
