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

// One table entry that an evaluation added, with how often and with which sign (Black's terms
// count negatively; a mobility or attack count multiplies). The entry is an element of one of
// the derived tables, so it names the weights it came from (describeTableEntry).
struct EvalTerm {
    const ScorePair* entry;
    int32_t count;
};

// Far more than any position needs: 32 piece-square entries, at most 11 terms per pawn and
// 8 per piece, and a dozen for king shelter, combinations, king attack and tempo.
constexpr int EVAL_TERMS_MAX = 512;

// An evaluation written out as the sum of the entries it read: total = sum of count x entry.
// The evaluation is linear in the weights apart from the phase blend, and this is what a
// tuner needs to fit them without evaluating again.
struct EvalTerms {
    EvalTrace trace;
    int count;
    EvalTerm term[EVAL_TERMS_MAX];
};

// The same evaluation, also listing its terms (a separate instantiation: the engine's own
// evaluation does none of this work).
int evaluate(AttackMaps& maps, Position& pos, EvalTerms& terms);

// Records one entry when the evaluation is traced; compiles to nothing otherwise.
template <bool Listed>
inline const ScorePair& noteTerm([[maybe_unused]] EvalTerms* terms, const ScorePair& entry,
                                 [[maybe_unused]] int count) {
    if constexpr (Listed) terms->term[terms->count++] = {&entry, count};
    return entry;
}
