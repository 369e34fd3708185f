// The one shared, lock-free, direct-mapped transposition table.
#pragma once
#include <atomic>
#include <cstdint>

#include "board/types.h"

enum Bound : int { BoundUpper = 0, BoundExact = 1, BoundLower = 2 };

// Two 64-bit words; check = key ^ data rejects foreign and torn entries.
struct TransEntry {
    std::atomic<uint64_t> data;
    std::atomic<uint64_t> check;
};

struct ProbeResult {
    bool hit;
    int score;  // converted to the probing ply
    int depth;  // 0..255
    Move move;
    Bound bound;
};

struct TransTable {
    TransEntry* entries = nullptr;
    uint64_t entryCount = 0;
    // entryCount - 1 when the count is a power of two (a size of 2^n MB), else 0: the slot is
    // then the key's low bits, the same slot as the remainder gives, without the division.
    uint64_t indexMask = 0;
    std::atomic<uint32_t> age{0};

    ~TransTable();
    TransEntry& slot(uint64_t key) const {
        return entries[indexMask ? key & indexMask : key % entryCount];
    }
    // Starts loading the slot of a position about to be searched, so that its probe finds the
    // line in the cache instead of waiting for memory.
    // (Always inlined: a call would be dropped as one without effect.)
    __attribute__((always_inline)) void prefetch(uint64_t key) const {
        __builtin_prefetch(&slot(key));
    }
    ProbeResult probe(uint64_t key, int ply) const;
    void store(uint64_t key, Move move, int score, int depth, Bound bound, int ply);
    bool resize(int64_t megabytes, int threads);
    bool clear(int threads);
};

extern TransTable transTable;
