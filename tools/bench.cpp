// drelva-util bench [DEPTH [THREADS]]: the engine's bench (engine/bench.h), reported as the
// total node count and the node rate.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/bench.h"
#include "io/lines.h"
#include "search/core.h"
#include "search/limits.h"
#include "tools/commands.h"
#include "tools/flags.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: drelva-util bench [DEPTH [THREADS]]\n");
    return 2;
}

}  // namespace

int benchCommand(int argc, char** argv) {
    int depth = BENCH_DEPTH;
    int threads = 1;
    if (argc > 2) return usage();
    if (argc > 0 && !readWholeFlag("bench", "DEPTH", argv[0], 1, MAX_PLY - 1, depth)) return 2;
    if (argc > 1 && !readWholeFlag("bench", "THREADS", argv[1], 1, 1024, threads)) return 2;

    const BenchResult bench = runBench(depth, threads);
    if (!bench.ok) {
        std::fprintf(stderr, "drelva-util bench: %s\n", bench.error.c_str());
        return 1;
    }
    sendLine("Positions: " + std::to_string(bench.positions) + ", depth " + std::to_string(depth) +
             ", threads " + std::to_string(threads) + ", time " +
             std::to_string(bench.milliseconds) + " ms");
    sendLine("Nodes searched: " + std::to_string(bench.nodes));
    sendLine("Nodes/second: " + std::to_string(bench.nodesPerSecond()));
    return 0;
}
