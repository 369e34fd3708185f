// drelva-util bench [DEPTH [THREADS]] [--eval classical|network]: the engine's bench
// (engine/bench.h), reported as the total node count and the node rate.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/bench.h"
#include "io/lines.h"
#include "nnue/network.h"
#include "search/core.h"
#include "search/limits.h"
#include "tools/commands.h"
#include "tools/flags.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: drelva-util bench [DEPTH [THREADS]] [--eval classical|network]\n");
    return 2;
}

}  // namespace

int benchCommand(int argc, char** argv) {
    int depth = BENCH_DEPTH;
    int threads = 1;
    // --eval picks the evaluation; without it, the engine's default.
    std::vector<const char*> numbers;
    // Starting from the current setting means that the setNetworkEnabled call below changes
    // nothing when no --eval is given.
    bool network = networkEnabled();
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // A missing or unknown value fails this test and falls through to the "--" branch, so
        // "--eval fast" ends in the usage text. When --eval is repeated, the last one wins.
        if (arg == "--eval" && i + 1 < argc && readEvalChoice(argv[i + 1], network))
            ++i;
        else if (arg.rfind("--", 0) == 0)
            return usage();
        else
            numbers.push_back(argv[i]);
    }
    // A word with a single dash, such as "-5", also lands in numbers; readWholeFlag then refuses
    // it because it does not start with a digit.
    if (numbers.size() > 2) return usage();
    setNetworkEnabled(network);
    // The numbers are positional: the first is DEPTH, so THREADS can only be given after a depth.
    if (numbers.size() > 0 && !readWholeFlag("bench", "DEPTH", numbers[0], 1, MAX_PLY - 1, depth))
        return 2;
    if (numbers.size() > 1 && !readWholeFlag("bench", "THREADS", numbers[1], 1, 1024, threads))
        return 2;

    const BenchResult bench = runBench(depth, threads);
    // A bench that fails exits with 1, which keeps it apart from the 2 of a usage error.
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
