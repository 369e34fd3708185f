// Evaluation benchmarks over the opening positions: every position of a two-ply tree below
// each opening is evaluated, as a search's leaves would be. A second benchmark walks the same
// tree without evaluating, so that the cost of the evaluation itself is the difference.
// Counters: evaluations per second, and the pawn hash hit rate of one pass over the openings
// starting from an empty pawn table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "engine/startup.h"
#include "eval/evaluate.h"
#include "tests/shared_data.h"

namespace {

const std::vector<std::string>& openings() {
    static const std::vector<std::string> fens = [] {
        std::vector<std::string> list;
        std::ifstream in(sharedFile("openings/openings-8ply.epd"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) list.push_back(line);
        return list;
    }();
    return fens;
}

struct TreeWalk {
    Position pos;
    AttackMaps maps;
    uint64_t nodes = 0;
    uint64_t probes = 0;
    uint64_t hits = 0;
    int64_t sink = 0;

    template <bool Evaluate, bool CountHits>
    void walk(int depth) {
        ++nodes;
        if constexpr (CountHits) {
            ++probes;
            hits += pos.pawnTable[pos.pawnHash & (PAWN_TABLE_SIZE - 1)].entryKey == pos.pawnHash;
        }
        if constexpr (Evaluate) sink += evaluate(maps, pos);
        if (depth == 0) return;
        MoveList list;
        generateAll(pos, list);
        for (uint64_t i = 0; i < list.count; ++i) {
            if (!pos.makeMove(list[i])) continue;
            walk<Evaluate, CountHits>(depth - 1);
            pos.unmakeMove();
        }
    }

    // One pass: every opening and the two plies below it, from an empty pawn table.
    template <bool Evaluate, bool CountHits>
    void pass() {
        pos.clearPawnTable();
        for (const std::string& fen : openings()) {
            pos.setFen(fen);
            walk<Evaluate, CountHits>(2);
        }
    }
};

void BM_EvaluateOpeningTrees(benchmark::State& state) {
    initGlobalTables();
    if (openings().empty()) {
        state.SkipWithError("openings file not found; set DRELVA_SHARED_DIR");
        return;
    }
    auto w = std::make_unique<TreeWalk>();
    w->pass<true, true>();  // untimed: the hit rate of one pass
    const double hitRate = double(w->hits) / double(w->probes);
    w->nodes = 0;
    for (auto _ : state)
        w->pass<true, false>();
    benchmark::DoNotOptimize(w->sink);
    state.counters["evals"] = benchmark::Counter(double(w->nodes), benchmark::Counter::kIsRate);
    state.counters["pawn_hit_rate"] = hitRate;
}
BENCHMARK(BM_EvaluateOpeningTrees)->Unit(benchmark::kMillisecond);

void BM_WalkOpeningTrees(benchmark::State& state) {
    initGlobalTables();
    if (openings().empty()) {
        state.SkipWithError("openings file not found; set DRELVA_SHARED_DIR");
        return;
    }
    auto w = std::make_unique<TreeWalk>();
    for (auto _ : state)
        w->pass<false, false>();
    state.counters["nodes"] = benchmark::Counter(double(w->nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkOpeningTrees)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
