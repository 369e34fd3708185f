// The two bit primitives every bitboard loop rests on.
#pragma once
#include "board/types.h"

// Number of set bits. The POPCNT build uses the processor instruction, and so does every build
// for a processor family other than x86, where the compiler's builtin always is one (ARM64's
// cnt); generic x86-64 code has none and counts by halves.
inline int popCount(Bitboard b) {
#if defined(DRELVA_POPCNT) || !(defined(__x86_64__) || defined(__i386__) || defined(_M_X64))
    return __builtin_popcountll(b);
#else
    if (b == 0) return 0;
    b = (b & 0x5555555555555555ULL) + ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b & 0x0F0F0F0F0F0F0F0FULL) + ((b >> 4) & 0x0F0F0F0F0F0F0F0FULL);
    b = (b & 0x00FF00FF00FF00FFULL) + ((b >> 8) & 0x00FF00FF00FF00FFULL);
    b += b >> 32;
    b += b >> 16;
    return int(b & 0x7F);  // seven bits: a full board counts 64
#endif
}

// The bit of square s: a8 (0) is the most significant bit, h1 (63) the least.
constexpr Bitboard squareBB(int s) { return 0x8000000000000000ULL >> s; }

extern const Square BitScanTable[64];

// Square of the least significant set bit (h1 side first); b must be non-zero.
inline Square lsbSquare(Bitboard b) {
    Bitboard x = b ^ (b - 1);
    uint32_t f = uint32_t(x) ^ uint32_t(x >> 32);
    return BitScanTable[(f * 0x78291ACFu) >> 26];
}

// Removes and returns the first square of a bitboard loop.
inline Square popSquare(Bitboard& b) {
    Square s = lsbSquare(b);
    b &= b - 1;
    return s;
}
