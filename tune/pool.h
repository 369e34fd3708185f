// The tuner's twelve evaluation threads and the logistic error they compute together.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"
#include "eval/evaluate.h"
#include "tune/positions.h"

constexpr int TUNING_WORKERS = 12;

struct TuningWorker {
    std::mutex mutex;
    std::condition_variable wake;  // a chunk or the stop flag is ready
    std::condition_variable done;  // the chunk is finished
    bool stop = false;
    bool busy = false;
    std::vector<TuningRecord> chunk;
    double K = 0;
    double result = 0;  // mean squared error of the last chunk
    Position position;  // own board and pawn table
    AttackMaps attackMaps;
    std::string fenText;  // reused set-up buffer, so the hot loop allocates nothing
};

struct TuningPool {
    std::unique_ptr<TuningWorker> workers[TUNING_WORKERS];
    std::thread threads[TUNING_WORKERS];

    TuningPool();   // starts the threads, each asleep until it gets a chunk
    ~TuningPool();  // stops and joins them
    TuningPool(const TuningPool&) = delete;
    TuningPool& operator=(const TuningPool&) = delete;
};

// Squared difference between the result and the logistic of the evaluation from White's
// view. A FEN that setFen rejects ends the program (setFen reports it).
double positionError(const TuningRecord& record, double K, Position& pos, AttackMaps& maps,
                     std::string& fenText);

// Mean squared error over the positions under K. Each worker takes size / 12 positions in
// order; the remainder is not used, and fewer than 12 positions give 0.
double computeError(TuningPool& pool, const std::vector<TuningRecord>& positions, double K);

// The coarse-to-fine search for the K of least error, with its output lines.
double fitK(TuningPool& pool, const std::vector<TuningRecord>& positions);
// The same search over any error function of K.
double fitK(const std::function<double(double K)>& computeError);
