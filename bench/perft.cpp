// Board benchmarks: perft (generation plus make/unmake legality at every node), generation
// alone, and one make/unmake pair, on the start position and a middlegame with every kind of
// move. Counters are leaves or moves per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/movegen.h"
#include "board/perft.h"
#include "engine/startup.h"

namespace {

// The first argument of each benchmark picks the entry: 0 is the start position, 1 the middlegame.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
};

// Every benchmark here gets its position through this call, so the global tables are set up even
// when only one of them is run. The index is not checked and must be 0 or 1.
std::unique_ptr<Position> positionFor(int index) {
    initGlobalTables();
    auto pos = std::make_unique<Position>();
    pos->setFen(Fens[index]);
    return pos;
}

void BM_Perft(benchmark::State& state) {
    auto pos = positionFor(int(state.range(0)));
    int depth = int(state.range(1));
    uint64_t leaves = 0;
    for (auto _ : state) {
        uint64_t n = perft(*pos, depth);
        benchmark::DoNotOptimize(n);
        leaves += n;
    }
    state.counters["leaves/s"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}
// Each pair is a position index and a depth: {1, 4} runs the middlegame four plies deep.
BENCHMARK(BM_Perft)->Args({0, 4})->Args({0, 5})->Args({1, 3})->Args({1, 4})->Unit(
    benchmark::kMillisecond);

void BM_GenerateAll(benchmark::State& state) {
    auto pos = positionFor(int(state.range(0)));
    MoveList list;
    uint64_t moves = 0;
    for (auto _ : state) {
        generateAll(*pos, list);
        benchmark::DoNotOptimize(list.entries[0]);
        // generateAll resets the count, so the reused list holds one generation's moves here, not
        // a running total.
        moves += list.count;
    }
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenerateAll)->Arg(0)->Arg(1);

void BM_MakeUnmake(benchmark::State& state) {
    auto pos = positionFor(int(state.range(0)));
    MoveList list;
    // One list serves the whole run: each successful make is undone, so the position is again the
    // one the list was generated from.
    generateAll(*pos, list);
    uint64_t pairs = 0;
    for (auto _ : state) {
        for (uint64_t i = 0; i < list.count; i++) {
            // When makeMove returns false there is nothing to unmake; such a move still counts in
            // pairs.
            if (pos->makeMove(list[i])) pos->unmakeMove();
        }
        pairs += list.count;
    }
    state.counters["moves/s"] = benchmark::Counter(double(pairs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeUnmake)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
