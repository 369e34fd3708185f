// Geometric tables and magic-bitboard sliding attacks, built once at start-up.
#pragma once
#include "board/bitops.h"
#include "board/types.h"

// Direction indices: east, north-east, north, north-west, west, south-west, south, south-east.
enum Direction { East, NorthEast, North, NorthWest, West, SouthWest, South, SouthEast };

extern Bitboard SquareBB[64];
extern Bitboard KnightAttacks[64];
extern Bitboard KingAttacks[64];
extern Bitboard PawnAttacks[64][2];
extern Bitboard Ray[64][8];
extern Bitboard Between[64][64];
extern Bitboard BishopEmpty[64];
extern Bitboard RookEmpty[64];
extern Bitboard PawnNeighbours[64];
extern const Square RelativeSquare[2][64];

extern const Bitboard BishopMagic[64];
extern const Bitboard RookMagic[64];
extern Bitboard BishopMask[64];
extern Bitboard RookMask[64];
extern int BishopBits[64];
extern int RookBits[64];
extern int BishopShift[64];
extern int RookShift[64];
extern int BishopOffset[64];
extern int RookOffset[64];
extern Bitboard BishopTable[5248];
extern Bitboard RookTable[102400];

void initBitboards();

// Magic lookups: only the blockers on the square's relevant rays count; the magic product's
// top bits index the square's slice of the table.
inline Bitboard bishopAttacks(int s, Bitboard occ) {
    return BishopTable[BishopOffset[s] +
                       (((occ & BishopMask[s]) * BishopMagic[s]) >> BishopShift[s])];
}
inline Bitboard rookAttacks(int s, Bitboard occ) {
    return RookTable[RookOffset[s] + (((occ & RookMask[s]) * RookMagic[s]) >> RookShift[s])];
}
inline Bitboard queenAttacks(int s, Bitboard occ) {
    return bishopAttacks(s, occ) | rookAttacks(s, occ);
}
