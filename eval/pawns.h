// Pawn structure, cached per pawn key in the Position's pawn table.
#pragma once
#include "board/position.h"
#include "eval/evaluate.h"

struct PawnEval {
    ScorePair score;  // White minus Black
    const PawnEntry* entry;
};

PawnEntry& probePawnEntry(Position& pos);
void buildPawnEntry(PawnEntry& entry, const Position& pos);
PawnEval evaluatePawns(Position& pos, Bitboard occupancy, AttackMaps& maps);
// The same, also listing the entries it adds (for the tuner).
PawnEval evaluatePawns(Position& pos, Bitboard occupancy, AttackMaps& maps, EvalTerms& terms);

// Integer square roots of 0..99, for distances from squared distances.
extern const uint8_t IntSqrt[100];

// Distance class of two squares: integer part of their Euclidean distance, 0..9.
inline int distanceClass(int a, int b) {
    const int df = squareColumn(a) - squareColumn(b);
    const int dr = squareRow(a) - squareRow(b);
    return IntSqrt[df * df + dr * dr];
}
