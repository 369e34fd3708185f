// drelva-util tune POSITIONS ...: the fast tuner. Every position is evaluated once into a
// linear form of the weights; then gradient descent on the same logistic error as the engine's
// own `tune` command, in memory, with a tenth of the positions held out.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eval/params.h"
#include "eval/tables.h"
#include "io/lines.h"
#include "io/whole_file.h"
#include "search/limits.h"
#include "tools/commands.h"
#include "tools/flags.h"
#include "tune/gradient.h"
#include "tune/optimiser.h"
#include "tune/pool.h"

namespace {

// Takes doubles only, so an int such as settings.iterations is converted on the way in and needs
// %.0f, not %d. Results longer than 255 characters are truncated.
std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: drelva-util tune POSITIONS [--output FILE] [--iterations N] [--rate R]\n"
        "                        [--regularise L] [--threads N] [--freeze NAME]...\n"
        "                        [--min-positions N] [--report FILE] [--check] [--quiet]\n");
    return 2;
}

double seconds(uint32_t since) { return (getTickCount() - since) / 1000.0; }

// computeError on the pool against the traced error, on the same weights and positions.
void compareErrors(TuningPool& pool, const std::vector<TuningRecord>& records,
                   const TracedSet& traced, const std::vector<int32_t>& weights, double K,
                   int threads, const char* label) {
    // computeError takes no weights, so it depends on the evaluation tables being derived from
    // them first; the traced error gets the weights as an argument. The tables stay on these
    // weights afterwards, and tuneToolCommand sets them back to the starting ones.
    deriveEvalTables(weights);
    const double pooled = computeError(pool, records, K);
    const double fast = chunkedTracedError(traced, weights, K, threads);
    // Measured against the pooled error: 0.080000 pooled and 0.080008 traced give 0.0001. When the
    // pooled error is 0 the absolute traced error is shown, which avoids dividing by zero.
    const double relative = pooled != 0 ? std::fabs(fast - pooled) / pooled : std::fabs(fast);
    sendLine(std::string("check (") + label + "): computeError " + format("%.12f", pooled) +
             ", traced " + format("%.12f", fast) + ", relative difference " +
             format("%.3g", relative));
}

}  // namespace

int tuneToolCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    const std::string positionsFile = argv[0];
    std::string output = "drelva.txt";
    DescentSettings settings;
    std::vector<std::string> frozenNames;
    bool check = false;
    int minPositions = 0;
    std::string reportFile;
    bool numbersRead = true;  // a refused number has been reported; the run ends there
    // Each value flag is matched together with hasValue, so one left without its value as the last
    // argument falls through to the final else and prints the usage text. A refused number ends
    // the loop instead.
    for (int i = 1; i < argc && numbersRead; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--output" && hasValue)
            output = argv[++i];
        else if (flag == "--iterations" && hasValue)
            numbersRead =
                readWholeFlag("tune", "--iterations", argv[++i], 0, INT_MAX, settings.iterations);
        else if (flag == "--rate" && hasValue)
            numbersRead = readRealFlag("tune", "--rate", argv[++i], 0, true, settings.learningRate);
        else if (flag == "--regularise" && hasValue)
            numbersRead =
                readRealFlag("tune", "--regularise", argv[++i], 0, false, settings.regularisation);
        else if (flag == "--threads" && hasValue)
            numbersRead = readWholeFlag("tune", "--threads", argv[++i], 1, 1024, settings.threads);
        else if (flag == "--freeze" && hasValue)
            frozenNames.push_back(argv[++i]);
        else if (flag == "--min-positions" && hasValue)
            numbersRead =
                readWholeFlag("tune", "--min-positions", argv[++i], 0, INT_MAX, minPositions);
        else if (flag == "--report" && hasValue)
            reportFile = argv[++i];
        else if (flag == "--check")
            check = true;
        else if (flag == "--quiet")
            settings.progress = false;
        else
            return usage();
    }
    // The flag reader has already named the bad number, so the usage text is left out.
    if (!numbersRead) return 2;

    // The frozen set: what the design fixes, and whole parameters named on the command line.
    std::vector<bool> frozen(WEIGHT_COUNT);
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        frozen[size_t(w)] = isFixedWeight(w);
    // A name freezes its parameter's whole run of weights: offset 40 and length 3 mark 40, 41 and
    // 42. An unknown name stops the run before any positions are loaded, since carrying on would
    // tune weights the user meant to hold still.
    for (const std::string& name : frozenNames) {
        bool found = false;
        for (const ParamDescriptor& d : ParamTable)
            if (name == d.name) {
                found = true;
                for (int j = 0; j < d.length; ++j)
                    frozen[size_t(d.offset + j)] = true;
            }
        if (!found) {
            std::fprintf(stderr, "drelva-util tune: no parameter named %s\n", name.c_str());
            return 2;
        }
    }
    // A copy of the weights before tuning. It is the point the positions are traced at, the
    // descent's starting point, the baseline for the errors and the count of changes, and what the
    // evaluation tables are derived from again at the end.
    const std::vector<int32_t> start = Weights;
    uint32_t clock = getTickCount();
    const std::vector<TuningRecord> records = loadPositions(positionsFile);
    if (records.empty()) {
        std::fprintf(stderr, "drelva-util tune: no positions in %s\n", positionsFile.c_str());
        return 1;
    }
    std::vector<TuningRecord> trainingRecords, holdOutRecords;
    splitHoldOut(records, trainingRecords, holdOutRecords);
    sendLine("positions: " + std::to_string(records.size()) + " (training " +
             std::to_string(trainingRecords.size()) + ", hold-out " +
             std::to_string(holdOutRecords.size()) + "), loaded in " +
             format("%.1f s", seconds(clock)));

    // Weights seen in too few training positions keep their values: with a handful of games
    // behind them, what they would learn is those games' results, not chess.
    if (minPositions > 0) {
        // This trace serves only to count evidence. Tracing depends on the frozen set, which grows
        // just below, so the training positions are traced again afterwards with the final set.
        const std::vector<double> seen =
            weightEvidence(traceRecords(trainingRecords, start, frozen, settings.threads));
        int rare = 0;
        // Evidence is a double and the comparison is strict: with --min-positions 20, a weight at
        // 19.5 is frozen and one at 20 stays free. Weights that were frozen already aren't counted
        // as rare.
        for (int w = 0; w < WEIGHT_COUNT; ++w)
            if (!frozen[size_t(w)] && seen[size_t(w)] < minPositions) {
                frozen[size_t(w)] = true;
                ++rare;
            }
        sendLine("rare weights frozen: " + std::to_string(rare) + " (evidence below " +
                 std::to_string(minPositions) + " training positions)");
    }
    int freeCount = 0;
    for (bool f : frozen)
        freeCount += !f;
    sendLine("free weights: " + std::to_string(freeCount) + " of " + std::to_string(WEIGHT_COUNT));

    clock = getTickCount();
    // From here on the frozen set must not change: both traces are built from it, and the report
    // later uses it to choose its lines. Training and hold-out share the same starting weights and
    // frozen set, so their errors are comparable.
    const TracedSet training = traceRecords(trainingRecords, start, frozen, settings.threads);
    const TracedSet holdOut = traceRecords(holdOutRecords, start, frozen, settings.threads);
    const double traceTime = seconds(clock);
    sendLine("traced " + std::to_string(records.size()) + " positions in " +
             format("%.2f s (%.0f positions/s), %.1f free terms a position", traceTime,
                    records.size() / std::max(traceTime, 1e-3),
                    double(training.terms.size() + holdOut.terms.size()) / records.size()) +
             ", mismatches " + std::to_string(training.mismatches + holdOut.mismatches));
    // Everything after this point computes errors from the linear form instead of the evaluation,
    // so a single mismatch in either set ends the run before any weights are written.
    if (training.mismatches + holdOut.mismatches) {
        std::fprintf(stderr, "drelva-util tune: the linear form missed the evaluation\n");
        return 1;
    }

    // K as the engine's tuner fits it, on the training positions.
    const double K =
        fitK([&](double k) { return chunkedTracedError(training, start, k, settings.threads); });

    // The engine's own twelve evaluation threads, only to compare the two errors.
    std::unique_ptr<TuningPool> pool = check ? std::make_unique<TuningPool>() : nullptr;
    // The pool exists only with --check; otherwise the pointer is null and both comparisons are
    // skipped.
    if (pool) compareErrors(*pool, trainingRecords, training, start, K, settings.threads, "start");

    const double trainBefore = tracedError(training, start, K, settings.threads);
    const double holdOutBefore = tracedError(holdOut, start, K, settings.threads);
    sendLine(
        format("before: training error %.7f, hold-out error %.7f", trainBefore, holdOutBefore));

    DescentReport report;
    // start is left as it was and the result is a separate vector, so the two can be compared
    // weight by weight below.
    const std::vector<int32_t> tuned = descend(training, start, K, settings, &holdOut, report);
    const double trainAfter = tracedError(training, tuned, K, settings.threads);
    const double holdOutAfter = tracedError(holdOut, tuned, K, settings.threads);
    // The rate counts every training position once per iteration: 200 iterations over 50000
    // positions in 4 s print 2500000 positions/s. The floor of 1e-3 s keeps the division defined
    // when the descent takes no measurable time, as it may with --iterations 0.
    sendLine(format("after %.0f iterations in %.1f s (%.0f positions/s):", settings.iterations,
                    report.seconds,
                    settings.iterations * double(training.positions.size()) /
                        std::max(report.seconds, 1e-3)) +
             format(" training error %.7f, hold-out error %.7f", trainAfter, holdOutAfter));

    // The linear form was built at the starting weights, so this second comparison shows whether
    // it still agrees with the evaluation after the weights have moved.
    if (pool) {
        compareErrors(*pool, trainingRecords, training, tuned, K, settings.threads, "tuned");
        pool.reset();
    }
    // With --check the tables still describe the tuned weights at this point, so they are derived
    // from the starting ones again. The tuned values leave this function only through the output
    // file.
    deriveEvalTables(start);

    int changed = 0;
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        changed += tuned[size_t(w)] != start[size_t(w)];
    // Both files appear under their names only when written whole.
    WholeFile weightsFile;
    std::string error;
    if (!weightsFile.open(output, error)) {
        std::fprintf(stderr, "drelva-util tune: %s\n", error.c_str());
        return 1;
    }
    writeWeights(tuned, weightsFile.temporary);
    if (!weightsFile.commit(error)) {
        std::fprintf(stderr, "drelva-util tune: %s\n", error.c_str());
        return 1;
    }
    // The weights file is committed before the report is begun, so a report that can't be opened
    // or committed makes the run return 1 but leaves the tuned weights in place.
    if (!reportFile.empty()) {
        // Per free weight: its label, the value before and after, and how often it was seen.
        const std::vector<double> seen = weightEvidence(training);
        WholeFile reportOut;
        if (!reportOut.open(reportFile, error)) {
            std::fprintf(stderr, "drelva-util tune: %s\n", error.c_str());
            return 1;
        }
        // Lines follow weight order, as in "label 120 134 57.0". Free weights are listed even when
        // their value didn't change, while those frozen by design, by --freeze or by
        // --min-positions are absent.
        for (int w = 0; w < WEIGHT_COUNT; ++w)
            if (!frozen[size_t(w)])
                std::fprintf(reportOut.file, "%s %d %d %.1f\n", paramLabel(w).c_str(),
                             start[size_t(w)], tuned[size_t(w)], seen[size_t(w)]);
        if (!reportOut.commit(error)) {
            std::fprintf(stderr, "drelva-util tune: %s\n", error.c_str());
            return 1;
        }
    }
    sendLine("wrote " + output + " (" + std::to_string(changed) + " weights changed)");
    return 0;
}
