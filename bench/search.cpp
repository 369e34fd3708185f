// Search-control benchmarks: the per-node stop check, and fixed-depth searches through the
// driver (nodes per second as a counter).
#include <benchmark/benchmark.h>

#include <memory>

#include "control/output.h"
#include "control/threads.h"
#include "control/timeman.h"
#include "engine/startup.h"
#include "io/lines.h"
#include "search/transposition.h"

namespace {

void BM_CheckStop(benchmark::State& state) {
    initGlobalTables();
    auto s = std::make_unique<MainSearch>();
    SearchLimits l;
    // The limit, flags and start time are set once before the loop, so the timed part is the check
    // alone.
    l.hardLimit = 1u << 30;
    s->limits = l;
    s->flags.store(LimitedSearch);
    s->searchStart.store(getTickCount());
    s->rootDepth = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(s->checkStop());
}
BENCHMARK(BM_CheckStop);

void BM_ThinkToDepth(benchmark::State& state) {
    initGlobalTables();
    // Sized only if still empty, so later runs reuse the same table; its contents are cleared
    // before each search instead.
    if (transTable.entryCount == 0) transTable.resize(16, 1);
    auto s = std::make_unique<MainSearch>();
    s->isMain = true;
    // The second argument counts all threads including the main one: 4 gives three workers, 1
    // gives none.
    s->threads.resize(uint32_t(state.range(1) - 1));
    LineOutputRedirect silence(nullptr);
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8";
    uint64_t nodes = 0;
    for (auto _ : state) {
        // Clearing happens with the clock stopped. Without it, a repeated search would find the
        // previous one's results in the table and no longer measure the same work.
        state.PauseTiming();
        transTable.clear(1);
        s->threads.clearTables();
        s->threads.setFen(fen, false);
        SearchLimits l;
        l.depthLimit = uint32_t(state.range(0));
        state.ResumeTiming();
        s->think(l, 1, false);
        // Main and worker nodes are counted separately, so both are needed for the rate of all
        // threads.
        nodes += s->nodes.load() + s->threads.workerNodes();
    }
    state.counters["nps"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThinkToDepth)
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({10, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
