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

// Distance class of two squares: integer part of their Euclidean distance, 0..9.
int distanceClass(int a, int b);
