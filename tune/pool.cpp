// The tuner's evaluation threads, the error they compute and the fit of the scaling constant.
#include "tune/pool.h"

#include <cmath>
#include <cstdio>

#include "io/lines.h"

namespace {

void workerLoop(TuningWorker* worker) {
    std::unique_lock<std::mutex> lock(worker->mutex);
    for (;;) {
        worker->wake.wait(lock, [worker] { return worker->stop || worker->busy; });
        if (worker->stop) return;
        const double K = worker->K;
        lock.unlock();

        // The chunk is ours while busy is set: the coordinator does not touch it.
        // Pawn keys are 32 bits, so two structures of a large data set can share a key and
        // then an entry; starting every pass from an empty pawn table makes the error a pure
        // function of the weights and the order, so an unchanged weight can never "improve".
        worker->position.clearPawnTable();
        double sum = 0;
        for (const TuningRecord& record : worker->chunk)
            sum += positionError(record, K, worker->position, worker->attackMaps, worker->fenText);
        const double mean = sum / double(worker->chunk.size());

        lock.lock();
        worker->result = mean;
        worker->chunk.clear();
        worker->busy = false;
        worker->done.notify_one();
    }
}

}  // namespace

TuningPool::TuningPool() {
    for (int i = 0; i < TUNING_WORKERS; ++i) {
        workers[i] = std::make_unique<TuningWorker>();
        workers[i]->position.clearPawnTable();
        workers[i]->fenText.reserve(MAX_FEN + 1);
    }
    for (int i = 0; i < TUNING_WORKERS; ++i)
        threads[i] = std::thread(workerLoop, workers[i].get());
}

TuningPool::~TuningPool() {
    for (int i = 0; i < TUNING_WORKERS; ++i) {
        {
            std::lock_guard<std::mutex> lock(workers[i]->mutex);
            workers[i]->stop = true;
        }
        workers[i]->wake.notify_one();
        threads[i].join();
    }
}

double positionError(const TuningRecord& record, double K, Position& pos, AttackMaps& maps,
                     std::string& fenText) {
    fenText.assign(record.fen);
    if (!pos.setFen(fenText)) rejectFen(fenText);
    // The evaluation scores for the side to move; the result is White's.
    int e = evaluate(maps, pos);
    if (pos.side == Black) e = -e;
    const double p = 1.0 / (1.0 + std::pow(10.0, -K * e / 400.0));
    return (record.result - p) * (record.result - p);
}

double computeError(TuningPool& pool, const std::vector<TuningRecord>& positions, double K) {
    const size_t chunkSize = positions.size() / TUNING_WORKERS;
    for (int i = 0; i < TUNING_WORKERS; ++i) {
        TuningWorker& worker = *pool.workers[i];
        {
            std::lock_guard<std::mutex> lock(worker.mutex);
            worker.K = K;
            worker.result = 0;
            if (chunkSize > 0) {
                auto first = positions.begin() + std::ptrdiff_t(i * chunkSize);
                worker.chunk.assign(first, first + std::ptrdiff_t(chunkSize));
                worker.busy = true;
            }
        }
        worker.wake.notify_one();
    }
    double sum = 0;
    for (int i = 0; i < TUNING_WORKERS; ++i) {
        TuningWorker& worker = *pool.workers[i];
        std::unique_lock<std::mutex> lock(worker.mutex);
        worker.done.wait(lock, [&worker] { return !worker.busy; });
        sum += worker.result;
    }
    return sum / TUNING_WORKERS;
}

double fitK(TuningPool& pool, const std::vector<TuningRecord>& positions) {
    return fitK([&pool, &positions](double K) { return computeError(pool, positions, K); });
}

double fitK(const std::function<double(double K)>& computeError) {
    sendLine("calculate optimal K:");
    double best = -10, step = 1, upper = 10;
    double bestError = computeError(best);
    for (int pass = 0; pass < 10; ++pass) {
        // Walk from one step below the best K to the upper end by repeated addition; ties go
        // to the later point.
        double k = best - step;
        while (k < upper) {
            k += step;
            const double error = computeError(k);
            if (bestError >= error) {
                bestError = error;
                best = k;
            }
        }
        char line[128];
        std::snprintf(line, sizeof line, "K = %f E = %f", best, bestError);
        sendLine(line);
        upper = best + step;
        best -= step;
        step /= 10;
    }
    return best;
}
