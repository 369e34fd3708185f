// (middlegame, endgame) tables derived from Weights; the evaluation reads only these.
#pragma once
#include <cstdint>
#include <vector>

#include "board/piece_square.h"

#include "eval/param_list.h"

// One table per term of eval/param_list.h, named after it. The piece terms are the rows of
// PieceSquare, which Position reads too and which is declared with ScorePair in board/.
#define DRELVA_DECLARE_PieceRule(quantity, length)
#define DRELVA_DECLARE_PawnRule(quantity, length) extern ScorePair quantity[length];
#define DRELVA_DECLARE_PlainRule(quantity, length) extern ScorePair quantity[length];
#define DRELVA_DECLARE_SingleRule(quantity, length) extern ScorePair quantity;
#define DRELVA_DECLARE_TERM(quantity, length, rule) DRELVA_DECLARE_##rule(quantity, length)
DRELVA_PARAM_PAIRS(DRELVA_DECLARE_TERM)
#undef DRELVA_DECLARE_TERM
#undef DRELVA_DECLARE_PieceRule
#undef DRELVA_DECLARE_PawnRule
#undef DRELVA_DECLARE_PlainRule
#undef DRELVA_DECLARE_SingleRule

// Copies source into Weights (a no-op when it is Weights) and rebuilds every table.
void deriveEvalTables(const std::vector<int32_t>& source);

// Where an entry of the tables above comes from: entry = sign x (Weights[mid], Weights[end]) +
// constant. mid and end are -1 for entries that no weight reaches (pawn rows on ranks 8 and 1);
// the constant is the material of a piece-square entry. Returns false for an address outside
// the tables.
struct EntrySource {
    int32_t mid;
    int32_t end;
    int32_t sign;
    ScorePair constant;
};
bool describeTableEntry(const ScorePair* entry, EntrySource& source);
