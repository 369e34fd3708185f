// The bench: a fixed set of positions searched to a fixed depth through the engine's own
// driver. With one thread its node count is a fingerprint of the search: the same sources give
// the same number on every machine and in both builds. drelva-util bench and the engines'
// command-line bench run this one function.
#pragma once
#include <cstdint>
#include <string>

constexpr int BENCH_DEPTH = 13;  // the depth of the fingerprint
constexpr int BENCH_HASH_MB = 16;

struct BenchResult {
    bool ok = false;
    std::string error;  // why it could not run, when not ok
    int positions = 0;
    uint64_t nodes = 0;
    uint32_t milliseconds = 0;
    uint64_t nodesPerSecond() const { return nodes * 1000 / (milliseconds ? milliseconds : 1); }
};

// Searches every bench position in order with a fresh search object (and `threads` - 1
// workers) on a transposition table of BENCH_HASH_MB. The searches print nothing. Depth 1 …
// MAX_PLY - 1 and 1 … 1024 threads; the caller checks them.
BenchResult runBench(int depth, int threads);
