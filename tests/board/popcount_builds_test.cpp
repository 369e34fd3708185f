// popCount as each of the two builds compiles it. The core library under test is the generic
// one, so the instruction path of the header is compiled here too, in a namespace of its own
// (no clash with the generic inline function) and for a processor with POPCNT.
#include <random>

#include "board/types.h"
#include "tests/support.h"

#if defined(__x86_64__) || defined(__i386__)
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("popcnt")
#endif
#endif
#define DRELVA_POPCNT 1
namespace instruction {
#include "board/bitops.h"
}
#undef DRELVA_POPCNT
#if defined(__x86_64__) || defined(__i386__)
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

int softwareCount(Bitboard b) {
    int n = 0;
    for (; b; b &= b - 1)
        n++;
    return n;
}

TEST(PopCountBuilds, InstructionPathCountsLikeTheSoftwarePath) {
    const Bitboard edges[] = {
        0, ~0ULL, 1, 0x8000000000000000ULL, 0xFF000000000000FFULL, 0x7FFFFFFFFFFFFFFFULL};
    for (Bitboard b : edges)
        EXPECT_EQ(instruction::popCount(b), softwareCount(b)) << b;
    EXPECT_EQ(instruction::popCount(~0ULL), 64);
    std::mt19937_64 rng(99);
    for (int i = 0; i < 1000; i++) {
        Bitboard b = rng() & (i % 2 ? rng() : ~0ULL);
        ASSERT_EQ(instruction::popCount(b), softwareCount(b));
    }
}

}  // namespace
