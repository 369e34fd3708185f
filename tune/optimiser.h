// Coordinate descent on the evaluation weights, the weights file and the tune command.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tune/positions.h"

struct TuningPool;

// The error of a trial weight vector (the tuner derives the tables from it and computes the
// error of the positions).
using TrialError = std::function<double(const std::vector<int32_t>& weights)>;

// Tries +1, and when that does not lower the error -1, on each weight offset ... offset +
// length - 1 in turn, keeping every strict improvement (printed, and written to "drelva.txt").
// Returns the improved vector, or an empty one when no trial helped.
std::vector<int32_t> tuneParameter(const TrialError& error, const std::vector<int32_t>& working,
                                   int epoch, int offset, int length);

// Every position moved by the same permutation: a generator seeded 5489 afresh each time.
void shufflePositions(std::vector<TuningRecord>& positions);

// One pass over all parameters: each one is tuned again, after a new shuffle, for as long as
// it improves. Then "drelva.txt" is copied to "drelva.txt_<epoch>".
void runEpoch(const TrialError& error, std::vector<int32_t>& working,
              std::vector<TuningRecord>& positions, int epoch);

// "hh:mm:ss       error change % [epoch] label = value" with the fill characters and the
// trailing spaces and carriage return of the progress line.
std::string progressLine(double startError, double newError, int seconds, int index, int epoch,
                         int32_t value);
void printProgress(double startError, double newError, int seconds, int index, int epoch,
                   int32_t value);

// One line per parameter: its name, then a space and a value for each of its weights.
void writeWeights(const std::vector<int32_t>& weights, const std::string& fileName);

// Byte-for-byte copy; an unreadable source leaves an empty copy.
void copyFile(const std::string& from, const std::string& to);

// Loads the positions, fits K and tunes epoch after epoch on the pool's threads; never returns.
[[noreturn]] void runTuner(TuningPool& pool);

// The tune command: starts the evaluation threads and runs the tuner for good.
[[noreturn]] void tuneCommand();
