// drelva-util train DATA... --output NET: trains the evaluation network on the CPU from data
// records, one checkpoint per epoch, and writes the quantised network the engine loads.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/lines.h"
#include "tools/commands.h"
#include "tools/flags.h"
#include "train/checkpoint.h"
#include "train/data.h"
#include "train/network.h"
#include "train/trainer.h"
#include "train/workers.h"

namespace {

// Positions of the held-out tenth that the quantisation report compares, and training
// positions (spread over the whole set) that the output weights' rounding is fitted to.
constexpr size_t QUANTISATION_SAMPLE = 100000;
constexpr size_t ROUNDING_SAMPLE = 32768;

// Returns 2, the exit status for a command line that can't be used. fail() returns 1 for errors
// met once the run has begun, such as an unreadable checkpoint, no training positions or a file
// that can't be written.
int usage() {
    std::fprintf(stderr,
                 "usage: drelva-util train DATA... --output NET [--threads N] [--seed S]\n"
                 "                         [--epochs E] [--batch B] [--lr R] [--lambda L]\n"
                 "                         [--hidden H] [--resume CHECKPOINT]\n"
                 "                         [--checkpoint FILE] [--quiet]\n");
    return 2;
}

// All six arguments are passed as doubles whatever the pattern uses, and printf ignores the
// surplus. A pattern may therefore hold at most six conversions, all of them floating-point ones
// such as %f or %g; integers go through std::to_string instead. Text beyond 255 characters is cut
// off.
std::string format(const char* pattern, double a = 0, double b = 0, double c = 0, double d = 0,
                   double e = 0, double f = 0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e, f);
    return text;
}

int fail(const std::string& error) {
    std::fprintf(stderr, "drelva-util train: %s\n", error.c_str());
    return 1;
}

struct Arguments {
    std::vector<std::string> data;
    std::string output, checkpoint, resume;
    TrainSettings settings;
    int threads = 1;
    bool quiet = false;
    // settings.epochs holds a number whether or not the flag was used, so this records that
    // --epochs was typed. On a resume, trainCommand replaces the checkpoint's epoch count only
    // when it is true.
    bool epochsGiven = false;
    bool numbersRead = true;  // false once a refused number has been reported
};

// A rate or a share: a number of at least 0 (above 0 when `positive`).
bool readFloatFlag(const char* flag, const char* text, bool positive, float& value) {
    // The range is checked on the double, before narrowing. A --lr of 1e-60 is above 0 here but
    // becomes 0 as a float, which is why parseArguments tests rate > 0 again at its end. A refused
    // number leaves value untouched.
    double read = 0;
    if (!readRealFlag("train", flag, text, 0, positive, read)) return false;
    value = float(read);
    return true;
}

// False for an unknown flag, a missing value or a value out of range; a number that is no
// number, or out of its own range, has been reported by name (numbersRead is then false).
bool parseArguments(int argc, char** argv, Arguments& a) {
    // The loop stops at the first refused number, so only one such message is printed. Branches
    // that take a value step i past it themselves, which keeps the value from being read as a data
    // file on the next round.
    for (int i = 0; i < argc && a.numbersRead; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag.rfind("--", 0) != 0)
            a.data.push_back(flag);
        else if (flag == "--quiet")
            a.quiet = true;
        else if (!hasValue)
            return false;
        else if (flag == "--output")
            a.output = argv[++i];
        else if (flag == "--checkpoint")
            a.checkpoint = argv[++i];
        else if (flag == "--resume")
            a.resume = argv[++i];
        else if (flag == "--threads")
            a.numbersRead = readWholeFlag("train", "--threads", argv[++i], 1, 256, a.threads);
        else if (flag == "--seed")
            a.numbersRead =
                readWholeFlag("train", "--seed", argv[++i], 0, NO_FLAG_MAX, a.settings.seed);
        else if (flag == "--epochs") {
            a.numbersRead =
                readWholeFlag("train", "--epochs", argv[++i], 1, INT_MAX, a.settings.epochs);
            a.epochsGiven = true;
        } else if (flag == "--batch")
            a.numbersRead =
                readWholeFlag("train", "--batch", argv[++i], 1, INT_MAX, a.settings.batch);
        else if (flag == "--lr")
            a.numbersRead = readFloatFlag("--lr", argv[++i], true, a.settings.rate);
        else if (flag == "--lambda")
            a.numbersRead = readFloatFlag("--lambda", argv[++i], false, a.settings.lambda);
        else if (flag == "--hidden")
            a.numbersRead =
                readWholeFlag("train", "--hidden", argv[++i], 1, 4096, a.settings.hidden);
        else
            return false;
    }
    // Tells the two failures apart for the caller: numbersRead false means a message is already
    // out and trainCommand just returns 2, while any other false result makes it print the usage
    // text.
    if (!a.numbersRead) return false;
    const TrainSettings& s = a.settings;
    // Without --checkpoint the name follows the output, so "net.bin" gives "net.bin.checkpoint".
    // An empty output would give just ".checkpoint", but the test below refuses that case.
    if (a.checkpoint.empty()) a.checkpoint = a.output + ".checkpoint";
    // Besides repeating the flags' own ranges, this adds the rules they don't check: lambda is at
    // most 1, and hidden is a multiple of 32. So 256 and 288 pass, while 300 is refused although
    // it lies within 1 to 4096.
    return !a.data.empty() && !a.output.empty() && a.threads >= 1 && a.threads <= 256 &&
           s.epochs >= 1 && s.batch >= 1 && s.rate > 0 && s.lambda >= 0 && s.lambda <= 1 &&
           s.hidden > 0 && s.hidden <= 4096 && s.hidden % 32 == 0;
}

std::string settingsText(const TrainSettings& s) {
    return "hidden " + std::to_string(s.hidden) + ", seed " + std::to_string(s.seed) + ", epochs " +
           std::to_string(s.epochs) + ", batch " + std::to_string(s.batch) +
           format(", lr %g, lambda %g", s.rate, s.lambda);
}

// The leading \r moves back to the start of the line, so each call overwrites the last one, and
// the trailing blanks cover leftovers of a slightly longer text. The two std::max calls keep the
// divisions defined when the total or the elapsed time is 0.
void printProgress(int epoch, int epochs, const EpochProgress& p, double validationLoss) {
    std::fprintf(stderr,
                 "\repoch %d/%d %5.1f%%  %9.0f positions/s  train loss %.6f  validation loss "
                 "%.6f   ",
                 epoch, epochs, 100.0 * double(p.positions) / double(std::max<size_t>(p.total, 1)),
                 double(p.positions) / std::max(p.seconds, 1e-9), p.loss, validationLoss);
    std::fflush(stderr);
}

// Up to `count` positions, evenly spread over the records.
std::vector<DataPosition> spreadSample(const TrainingData& data,
                                       const std::vector<uint32_t>& records, size_t count) {
    std::vector<DataPosition> sample(std::min(records.size(), count));
    // Sample i comes from index i * records / sample size: 10 records with a count of 4 give
    // indices 0, 2, 5 and 7. With no more records than count, each is taken once in order. An
    // empty list never enters the loop, so nothing is divided by zero.
    for (size_t i = 0; i < sample.size(); ++i)
        decodeDataRecord(data.record(records[i * records.size() / sample.size()]), sample[i]);
    return sample;
}

}  // namespace

int trainCommand(int argc, char** argv) {
    Arguments args;
    if (!parseArguments(argc, argv, args)) return args.numbersRead ? usage() : 2;
    TrainWorkers workers(args.threads);
    std::string error;

    TrainerState state;
    if (!args.resume.empty()) {
        if (!readCheckpoint(args.resume, state, error)) return fail(error);
        // The checkpoint's settings rule, so that the run goes on as it began; only the
        // number of epochs may grow.
        if (args.epochsGiven) state.settings.epochs = args.settings.epochs;
        sendLine("resuming " + args.resume + " after epoch " + std::to_string(state.epochsDone));
    } else {
        state = newTrainer(args.settings);
    }
    // Bound after both branches, so everything below reads the settings in force, which on a
    // resume are the checkpoint's and not those in args. The thread count is the exception: it
    // comes from the command line each time.
    const TrainSettings& settings = state.settings;
    sendLine("settings: " + settingsText(settings) + ", threads " + std::to_string(args.threads));

    const auto loadStart = std::chrono::steady_clock::now();
    TrainingData data;
    if (!loadTrainingData(args.data, workers, data, error)) return fail(error);
    // Only the training part must have positions. An empty validation part is accepted, and the
    // final report then falls back on training positions.
    if (data.training.empty()) return fail("no training positions");
    sendLine(
        "positions: " + std::to_string(data.size()) + " (training " +
        std::to_string(data.training.size()) + ", validation " +
        std::to_string(data.validation.size()) + "), loaded in " +
        format(
            "%.1f s",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count()));

    double validationLoss = meanLoss(state.net, data, data.validation, settings.lambda, workers);
    if (state.epochsDone == 0) sendLine(format("epoch 0: validation loss %.6f", validationLoss));
    // After a checkpoint at epoch 7, --epochs 10 runs epochs 8, 9 and 10. If epochsDone already
    // equals or exceeds the limit, the loop is skipped and the loaded network goes straight to
    // quantisation.
    while (state.epochsDone < settings.epochs) {
        const int epoch = state.epochsDone + 1;
        // validationLoss is captured by reference but reassigned only after trainEpoch returns, so
        // the progress line shows the loss measured before the current epoch began.
        const auto progress = [&](const EpochProgress& p) {
            if (!args.quiet) printProgress(epoch, settings.epochs, p, validationLoss);
        };
        const EpochReport report = trainEpoch(state, data, workers, progress);
        validationLoss = meanLoss(state.net, data, data.validation, settings.lambda, workers);
        // Prints an empty string padded to 100 columns between two carriage returns, which blanks
        // the progress line before the epoch's summary appears.
        if (!args.quiet) std::fprintf(stderr, "\r%100s\r", "");
        sendLine("epoch " + std::to_string(epoch) +
                 format(": train loss %.6f, validation loss %.6f, lr %.6f, %.0f positions/s, "
                        "%.1f s",
                        report.trainLoss, validationLoss, report.lastRate,
                        report.positionsPerSecond, report.seconds));
        // The path is the same for every epoch and comes from --checkpoint or --output, not from
        // --resume. A failed write ends the run here, before another epoch is spent.
        if (!writeCheckpoint(state, args.checkpoint, error)) return fail(error);
    }

    // Rounding fitted on training positions, judged on held-out ones (training positions
    // when nothing is held out).
    const IntegerNetwork quantised =
        quantiseNetwork(state.net, spreadSample(data, data.training, ROUNDING_SAMPLE));
    if (!writeNetworkFile(quantised, args.output, error)) return fail(error);
    const std::vector<DataPosition> judged = spreadSample(
        data, data.validation.empty() ? data.training : data.validation, QUANTISATION_SAMPLE);
    const QuantisationError q = quantisationError(state.net, quantised, judged);
    // A second quantisation, made without a fitting sample, serves only as the yardstick and is
    // not written. Both are judged on the same positions, so their figures can be compared
    // directly.
    const QuantisationError plain =
        quantisationError(state.net, quantiseNetwork(state.net), judged);
    sendLine("quantisation error over " + std::to_string(q.positions) +
             format(" positions: mean %.3f cp, max %.3f cp (plain rounding: mean %.3f cp, max "
                    "%.3f cp)",
                    q.mean, q.max, plain.mean, plain.max));
    sendLine("wrote " + args.output + " and " + args.checkpoint);
    return 0;
}
