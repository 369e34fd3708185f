// The fast tuner: every position evaluated once and written out as a linear function of the
// weights, then gradient descent on the logistic error in memory.
//
// Apart from the phase blend and its rounding, an evaluation is a sum of table entries, each
// an element of Weights times a count (plus material, which no weight holds). A traced position
// keeps the counts of the free weights and folds everything else into two constants; its
// evaluation from White's view is then
//   e = trunc((phase x mid + (64 - phase) x end) / 64),
//   mid = constant mid + sum of count x weight over its middlegame weights, end alike,
// which is exactly what `evaluate` returns for it (negated for Black to move).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tune/positions.h"

// One free weight of one position: the weight's index in Weights and how often it counts
// (negative for Black's terms).
struct TracedTerm {
    uint16_t weight;
    int16_t count;
};

struct TracedPosition {
    float result;     // 1 White won, 0.5 draw, 0 White lost
    int32_t phase;    // material phase, 64 in the start position
    int32_t baseMid;  // material and frozen weights, White minus Black
    int32_t baseEnd;
    uint32_t first;  // its terms are terms[first, first + count)
    uint32_t count;
};

struct TracedSet {
    std::vector<TracedPosition> positions;
    std::vector<TracedTerm> terms;
    std::vector<bool> frozen;    // by weight index: folded into the constants
    std::vector<uint8_t> isMid;  // by weight index: 1 for Mid_ parameters, 0 for End_
    int64_t mismatches = 0;      // positions whose linear form missed the evaluation
};

// Traces the records with the current derived tables (set them from `weights` first). The
// records are cut into the chunks `computeError` uses (size / 12 each, the remainder last),
// each traced from an empty pawn table, so that even two structures sharing a pawn key behave
// as they do there. Uses up to `threads` threads; a FEN that setFen rejects ends the program.
TracedSet traceRecords(const std::vector<TuningRecord>& records,
                       const std::vector<int32_t>& weights, const std::vector<bool>& frozen,
                       int threads);

// The evaluation from White's view under integer weights, as `evaluate` rounds it.
int tracedEval(const TracedSet& set, const TracedPosition& p, const std::vector<int32_t>& weights);

// Mean of (result - 1 / (1 + 10^(-K e / 400)))^2 over positions [first, last) of the set, with
// e = tracedEval: the same error as `computeError` on the same positions.
double tracedError(const TracedSet& set, const std::vector<int32_t>& weights, double K, int threads,
                   size_t first = 0, size_t last = SIZE_MAX);

// The same mean over the chunks of `computeError`: 12 chunks of size / 12, the remainder left
// out, each chunk's mean averaged.
double chunkedTracedError(const TracedSet& set, const std::vector<int32_t>& weights, double K,
                          int threads);

// The error of real-valued weights without rounding, and its gradient by weight index (zero
// for frozen weights), over the whole set.
double tracedGradient(const TracedSet& set, const std::vector<double>& weights, double K,
                      int threads, std::vector<double>& gradient);

// How much evidence the set holds on each weight: the positions it appears in, each counted
// by the share its half has in the blend (phase / 64 for a middlegame weight, the rest for an
// endgame one), so that a middlegame value seen only in endgames counts for little. 0 for
// frozen weights.
std::vector<double> weightEvidence(const TracedSet& set);

struct DescentSettings {
    int iterations = 2000;
    double learningRate = 1.0;  // Adam's step, in evaluation units
    double beta1 = 0.9;
    double beta2 = 0.999;
    double regularisation = 0;  // lambda of lambda x sum (w - start)^2 over the free weights
    int threads = 6;
    bool progress = true;  // a progress bar with an ETA on standard output
};

struct DescentReport {
    std::vector<double> trainError;  // by iteration, before the step
    double seconds = 0;
};

// Adam on the free weights, full batch, from `weights` (laid out like Weights); returns the
// weights rounded to integers, frozen ones unchanged.
std::vector<int32_t> descend(const TracedSet& training, const std::vector<int32_t>& weights,
                             double K, const DescentSettings& settings, const TracedSet* holdOut,
                             DescentReport& report);

// Whether a position belongs to the hold-out tenth: decided by a hash of its FEN alone, so
// the split does not depend on the order or the size of the file.
bool isHoldOut(const TuningRecord& record);

void splitHoldOut(const std::vector<TuningRecord>& records, std::vector<TuningRecord>& training,
                  std::vector<TuningRecord>& holdOut);
