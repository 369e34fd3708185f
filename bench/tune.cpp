// Tuner throughput: one error computation over the whole shared tuning set on the 12
// evaluation threads, each position set up from its FEN and evaluated. Counters: positions
// per second, and the estimated time of one epoch (at least one error per weight plus one
// per parameter, at most two per weight plus one per parameter).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/startup.h"
#include "eval/params.h"
#include "eval/tables.h"
#include "tests/shared_data.h"
#include "tune/pool.h"
#include "tune/positions.h"

namespace {

const std::vector<TuningRecord>& positions() {
    static const std::vector<TuningRecord> records = [] {
        const std::string data = sharedFile("tuning/positions.fen.xz");
        if (data.empty()) return std::vector<TuningRecord>();
        char name[] = "/tmp/drelva-bench-positions-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return std::vector<TuningRecord>();
        const std::string command = "xz -dc '" + data + "' > '" + name + "' 2>/dev/null";
        std::vector<TuningRecord> list;
        if (std::system(command.c_str()) == 0) list = loadPositions(name);
        std::remove(name);
        return list;
    }();
    return records;
}

void ComputeErrorWholeSet(benchmark::State& state) {
    initGlobalTables();
    const std::vector<TuningRecord>& records = positions();
    if (records.empty()) {
        state.SkipWithError("tuning/positions.fen.xz not found or xz missing");
        return;
    }
    deriveEvalTables(Weights);
    TuningPool pool;
    double error = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(error = computeError(pool, records, 1.0));
    const double used = double(records.size() / TUNING_WORKERS * TUNING_WORKERS);
    state.SetItemsProcessed(int64_t(state.iterations() * used));
    state.counters["positions"] = used;
    state.counters["error"] = error;
    // Seconds per error computation, times the computations of one epoch.
    state.counters["epoch_min_s"] =
        benchmark::Counter(double(state.iterations()) / double(WEIGHT_COUNT + PARAM_COUNT),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["epoch_max_s"] =
        benchmark::Counter(double(state.iterations()) / double(2 * WEIGHT_COUNT + PARAM_COUNT),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ComputeErrorWholeSet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
