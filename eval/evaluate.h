// The static evaluation, from the side to move's point of view.
#pragma once
#include "board/position.h"
#include "eval/tables.h"

// Per-thread scratch: attack sets by colour and piece kind, filled as the evaluation goes.
struct AttackMaps {
    Bitboard pawn[2];
    Bitboard knight[2];
    Bitboard bishop[2];
    Bitboard rook[2];
};

int evaluate(AttackMaps& maps, Position& pos);

// The steps of the evaluation, in the order they are summed.
enum EvalStep {
    StepPieceSquare,
    StepPawnStructure,
    StepPawnThreats,
    StepOutposts,
    StepKnights,
    StepBishops,
    StepRooks,
    StepQueens,
    StepKingShelter,
    StepCombinations,
    StepKingAttack,
    StepTempo,
    EvalStepCount
};

extern const char* const EvalStepNames[EvalStepCount];

// What one evaluation added up, step by step, White minus Black, before the phase blend.
struct EvalTrace {
    ScorePair step[EvalStepCount];
    ScorePair total;
    int phase;
};

// The same evaluation as above, also reporting its per-step sums.
int evaluate(AttackMaps& maps, Position& pos, EvalTrace& trace);
