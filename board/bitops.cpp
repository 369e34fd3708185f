#include "board/bitops.h"

// Index of the folded lowest-bit pattern -> square of that bit (63 - bit number).
// clang-format off
const Square BitScanTable[64] = {
    0,  33, 60, 31, 4,  49, 52, 30, 3,  39, 13, 54, 8,  44, 42, 29,
    2,  34, 61, 10, 12, 40, 22, 45, 7,  35, 62, 20, 17, 36, 63, 28,
    1,  32, 5,  59, 58, 14, 9,  57, 48, 11, 51, 23, 56, 21, 18, 47,
    38, 6,  15, 50, 53, 24, 55, 19, 43, 16, 25, 41, 46, 26, 27, 37,
};
// clang-format on
