// drelva-util wdl POSITIONS: fits the win/draw/loss model of UCI_ShowWDL (control/wdl.h) to
// game results. Every position is scored by the engine's quiescence search, from the side to
// move's view; the model's six coefficients then minimise the log-loss of the results over
// the training positions (Adam, full batch). The tuner's hold-out tenth is kept apart and
// only measured. One thread scores the positions and the fit sums in a fixed order, so a run
// gives the same figures every time.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "control/search.h"
#include "control/wdl.h"
#include "nnue/network.h"
#include "search/limits.h"
#include "search/transposition.h"
#include "tools/commands.h"
#include "tools/flags.h"
#include "tune/gradient.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: drelva-util wdl POSITIONS [--iterations N] [--eval classical|network]\n");
    return 2;
}

struct Sample {
    double score;  // side to move's view
    int material;
    int outcome;  // 0 win, 1 draw, 2 loss for the side to move
};

// Scores the records by quiescence search; positions whose score is a mate or a tablebase
// result say nothing about the model and are left out.
std::vector<Sample> scoreRecords(const std::vector<TuningRecord>& records, Search& search) {
    std::vector<Sample> samples;
    samples.reserve(records.size());
    for (const TuningRecord& r : records) {
        if (!search.position.setFen(r.fen, false)) rejectFen(r.fen);
        search.flags.store(0, std::memory_order_relaxed);
        search.beginEvaluation(false);
        const int score = search.quiescence(-MateValue, MateValue, 0);
        if (score >= tbWinIn(MAX_PLY) || score <= tbLossIn(MAX_PLY)) continue;
        const bool white = search.position.side == White;
        const double result = white ? r.result : 1 - r.result;
        const int outcome = result > 0.75 ? 0 : result < 0.25 ? 2 : 1;
        samples.push_back({double(score),
                           search.position.material[White] + search.position.material[Black],
                           outcome});
    }
    return samples;
}

constexpr double MinProbability = 1e-9;

double sampleLoss(const WdlModel& m, const Sample& s) {
    const WdlProbabilities p = wdlProbabilities(m, s.score, s.material);
    const double q = s.outcome == 0 ? p.win : s.outcome == 1 ? p.draw : p.loss;
    return -std::log(std::max(q, MinProbability));
}

double meanLoss(const WdlModel& m, const std::vector<Sample>& samples) {
    double sum = 0;
    for (const Sample& s : samples)
        sum += sampleLoss(m, s);
    return samples.empty() ? 0 : sum / double(samples.size());
}

// The mean log-loss and its gradient by the six coefficients (a[0..2], then b[0..2]).
double lossGradient(const WdlModel& m, const std::vector<Sample>& samples, double gradient[6]) {
    for (int k = 0; k < 6; ++k)
        gradient[k] = 0;
    double sum = 0;
    for (const Sample& s : samples) {
        const double x = s.material > WDL_MATERIAL_MAX ? 1 : s.material / double(WDL_MATERIAL_MAX);
        const double a = m.a[0] + (m.a[1] + m.a[2] * x) * x;
        const double b = m.b[0] + (m.b[1] + m.b[2] * x) * x;
        const double u = (s.score - a) / b, v = (-s.score - a) / b;
        const double win = 1 / (1 + std::exp(-u)), loss = 1 / (1 + std::exp(-v));
        // Derivatives of the win and loss probabilities by a and by b.
        const double winA = -win * (1 - win) / b, winB = winA * u;
        const double lossA = -loss * (1 - loss) / b, lossB = lossA * v;
        double dA, dB;
        if (s.outcome == 0) {
            const double q = std::max(win, MinProbability);
            sum -= std::log(q);
            dA = -winA / q;
            dB = -winB / q;
        } else if (s.outcome == 2) {
            const double q = std::max(loss, MinProbability);
            sum -= std::log(q);
            dA = -lossA / q;
            dB = -lossB / q;
        } else {
            const double q = std::max(1 - win - loss, MinProbability);
            sum -= std::log(q);
            dA = (winA + lossA) / q;
            dB = (winB + lossB) / q;
        }
        const double powers[3] = {1, x, x * x};
        for (int k = 0; k < 3; ++k) {
            gradient[k] += dA * powers[k];
            gradient[3 + k] += dB * powers[k];
        }
    }
    const double n = double(samples.size());
    for (int k = 0; k < 6; ++k)
        gradient[k] /= n;
    return sum / n;
}

WdlModel fit(const std::vector<Sample>& samples, int iterations) {
    // A start that every position can live with: a win needs about a pawn and a half.
    WdlModel m = {{150, 0, 0}, {80, 0, 0}};
    double* params[6] = {&m.a[0], &m.a[1], &m.a[2], &m.b[0], &m.b[1], &m.b[2]};
    double first[6] = {}, second[6] = {};
    const double rate = 2, beta1 = 0.9, beta2 = 0.999;
    for (int t = 1; t <= iterations; ++t) {
        double g[6];
        const double loss = lossGradient(m, samples, g);
        for (int k = 0; k < 6; ++k) {
            first[k] = beta1 * first[k] + (1 - beta1) * g[k];
            second[k] = beta2 * second[k] + (1 - beta2) * g[k] * g[k];
            const double mHat = first[k] / (1 - std::pow(beta1, t));
            const double vHat = second[k] / (1 - std::pow(beta2, t));
            *params[k] -= rate * mHat / (std::sqrt(vHat) + 1e-12);
        }
        if (t % 100 == 0) std::fprintf(stderr, "iteration %d: training log-loss %.6f\n", t, loss);
    }
    return m;
}

// The log-loss of always predicting the training set's share of wins, draws and losses.
double constantLoss(const std::vector<Sample>& training, const std::vector<Sample>& measured) {
    double count[3] = {};
    for (const Sample& s : training)
        count[s.outcome] += 1;
    double sum = 0;
    for (const Sample& s : measured)
        sum -= std::log(count[s.outcome] / double(training.size()));
    return measured.empty() ? 0 : sum / double(measured.size());
}

}  // namespace

int wdlCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    int iterations = 3000;
    bool useNetwork = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--iterations" && i + 1 < argc) {
            if (!readWholeFlag("wdl", "--iterations", argv[++i], 1, INT_MAX, iterations)) return 2;
        } else if (flag == "--eval" && i + 1 < argc && readEvalChoice(argv[i + 1], useNetwork)) {
            ++i;
        } else {
            return usage();
        }
    }
    setNetworkEnabled(useNetwork);
    const std::vector<TuningRecord> records = loadPositions(argv[0]);
    if (records.empty()) {
        std::fprintf(stderr, "drelva-util wdl: no positions in %s\n", argv[0]);
        return 1;
    }
    std::vector<TuningRecord> trainingRecords, holdOutRecords;
    splitHoldOut(records, trainingRecords, holdOutRecords);

    // A fresh table and one search object: the scores depend only on the file.
    if (!transTable.resize(16, 1)) {
        std::fprintf(stderr, "drelva-util wdl: unable to allocate the table\n");
        return 1;
    }
    auto search = std::make_unique<Search>();
    search->isMain = true;
    search->limits.infinite = true;
    const uint32_t start = getTickCount();
    const std::vector<Sample> training = scoreRecords(trainingRecords, *search);
    const std::vector<Sample> holdOut = scoreRecords(holdOutRecords, *search);
    std::fprintf(stderr, "scored %zu + %zu positions in %.1f s\n", training.size(), holdOut.size(),
                 (getTickCount() - start) / 1000.0);

    const WdlModel m = fit(training, iterations);
    std::printf(
        "positions: %zu training, %zu held out (%zu with mate or tablebase scores left "
        "out)\n",
        training.size(), holdOut.size(), records.size() - training.size() - holdOut.size());
    std::printf("log-loss, training: %.6f model, %.6f constant shares\n", meanLoss(m, training),
                constantLoss(training, training));
    // Measured against the model this evaluation uses now, and printed as its source line.
    const WdlModel& builtIn = useNetwork ? NetworkWdlModel : BuiltInWdlModel;
    std::printf("log-loss, held out: %.6f model, %.6f constant shares, %.6f built-in model\n",
                meanLoss(m, holdOut), constantLoss(training, holdOut), meanLoss(builtIn, holdOut));
    std::printf("const WdlModel %s = {{%.3f, %.3f, %.3f}, {%.3f, %.3f, %.3f}};\n",
                useNetwork ? "NetworkWdlModel" : "BuiltInWdlModel", m.a[0], m.a[1], m.a[2], m.b[0],
                m.b[1], m.b[2]);
    return 0;
}
