// Coordinate descent with steps of one on every weight, judged by the logistic error.
#include "tune/optimiser.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

#include "eval/params.h"
#include "eval/tables.h"
#include "io/lines.h"
#include "search/limits.h"
#include "tune/pool.h"

namespace {

// Relative to the working directory. Each accepted step rewrites this file, and runEpoch copies it
// under the epoch's number.
constexpr const char* WeightsFile = "drelva.txt";

}  // namespace

std::vector<int32_t> tuneParameter(const TrialError& error, const std::vector<int32_t>& working,
                                   int epoch, int offset, int length) {
    std::vector<int32_t> best = working;
    // Measured afresh on each call, because runEpoch has just reshuffled the positions and
    // computeError leaves out the remainder after 12 equal chunks, so the same weights can score
    // slightly differently.
    const double startError = error(working);
    double bestError = startError;
    const uint32_t startTime = getTickCount();
    bool improved = false;

    // Makes the trial the base for the following weights and saves it at once. The tuner runs
    // until it is killed, so progress must not exist in memory alone.
    auto accept = [&](std::vector<int32_t>& trial, double trialError, int i) {
        best = trial;
        bestError = trialError;
        improved = true;
        const int seconds = int((getTickCount() - startTime) / 1000);
        printProgress(startError, trialError, seconds, i, epoch, best[size_t(i)]);
        writeWeights(best, WeightsFile);
    };

    for (int i = offset; i < offset + length; ++i) {
        // Starts from best, not working, so gains on earlier weights of this parameter are kept
        // while the next one is tried.
        std::vector<int32_t> trial = best;
        trial[size_t(i)] += 1;
        double e = error(trial);
        if (e < bestError) {
            accept(trial, e, i);
            continue;  // a weight that helped upwards is not tried downwards
        }
        // The trial stands one above best here, so taking off two lands one below: a weight of 30
        // is tried at 31, then at 29.
        trial[size_t(i)] -= 2;
        e = error(trial);
        if (e < bestError) accept(trial, e, i);
    }
    return improved ? best : std::vector<int32_t>();
}

void shufflePositions(std::vector<TuningRecord>& positions) {
    // The seed is fixed but the list arrives in its last order, so repeated calls keep rearranging
    // it while whole runs stay repeatable.
    std::mt19937 generator(5489);
    std::shuffle(positions.begin(), positions.end(), generator);
}

void runEpoch(const TrialError& error, std::vector<int32_t>& working,
              std::vector<TuningRecord>& positions, int epoch) {
    sendLine("epoch " + std::to_string(epoch));
    for (const ParamDescriptor& param : ParamTable) {
        for (;;) {
            shufflePositions(positions);
            // One call moves a weight by at most one, so a weight that has to travel three steps
            // needs three improving calls. The first call without a gain ends the parameter.
            std::vector<int32_t> improved =
                tuneParameter(error, working, epoch, param.offset, param.length);
            if (improved.empty()) break;
            working = std::move(improved);
        }
    }
    copyFile(WeightsFile, std::string(WeightsFile) + "_" + std::to_string(epoch));
}

std::string progressLine(double startError, double newError, int seconds, int index, int epoch,
                         int32_t value) {
    std::ostringstream out;
    // setw holds for one output only and so is repeated, while the fill stays. 3725 seconds print
    // as 01:02:05.
    out << std::setfill('0') << std::right << std::setw(2) << seconds / 3600 << ':' << std::setw(2)
        << seconds % 3600 / 60 << ':' << std::setw(2) << seconds % 60;
    out << ' ' << "      ";
    // The zero fill of the clock is still in force: the error is padded on the right.
    out << std::left << std::setw(8) << newError;
    // Negative when the error fell: from 0.08 to 0.0796 gives -0.5.
    out << ' ' << (newError - startError) * 100 / startError;
    out << " % " << '[' << epoch << "] " << paramLabel(index) << " = " << value;
    out << "          \r";
    return out.str();
}

void printProgress(double startError, double newError, int seconds, int index, int epoch,
                   int32_t value) {
    const std::string line = progressLine(startError, newError, seconds, index, epoch, value);
    sendText(line);
}

void writeWeights(const std::vector<int32_t>& weights, const std::string& fileName) {
    std::ofstream out(fileName, std::ios::trunc);
    if (!out) return;
    for (const ParamDescriptor& param : ParamTable) {
        out << param.name;
        for (int j = 0; j < param.length; ++j)
            out << ' ' << weights[size_t(param.offset + j)];
        out << '\n';
        out.flush();
    }
}

void copyFile(const std::string& from, const std::string& to) {
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::ifstream in(from, std::ios::binary);
    if (!out || !in) return;
    // Inserting an empty stream buffer would set the output's fail bit, so an empty source is
    // skipped.
    if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
}

void runTuner(TuningPool& pool) {
    std::vector<int32_t> working = Weights;
    std::vector<TuningRecord> positions = loadPositions();
    // fitK measures errors with the derived tables, so they must match the weights first. K then
    // stays fixed, which keeps errors comparable between epochs.
    deriveEvalTables(working);
    const double K = fitK(pool, positions);

    // Every trial rebuilds the evaluation tables from its weights; the workers read them only
    // inside computeError, while the coordinator waits.
    const TrialError error = [&pool, &positions, K](const std::vector<int32_t>& weights) {
        deriveEvalTables(weights);
        return computeError(pool, positions, K);
    };
    for (int epoch = 1;; ++epoch)
        runEpoch(error, working, positions, epoch);
}

void tuneCommand() {
    TuningPool pool;  // never torn down: the tuner runs until the process is ended
    runTuner(pool);
}
