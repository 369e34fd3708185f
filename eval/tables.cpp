#include "eval/tables.h"

#include "board/types.h"
#include "eval/params.h"

ScorePair PieceSquare[14][64];
ScorePair PawnPassed[64], PawnPassedBlocked[64], PawnPassedFree[64], PawnConnectedFree[64];
ScorePair PawnDoubled[64], PawnIsolated[64], PawnDoubledIsolated[64], PawnBlocked[64];
ScorePair PawnFence[64];
ScorePair KnightStrong[64], KnightForpost[64], BishopStrong[64];
ScorePair KnightKingDist[10], BishopKingDist[10], RookKingDist[10], QueenKingDist[10];
ScorePair KingPassedDist[10], KingPawnShield[10], KingPawnStorm[10];
ScorePair KnightMobility[9], BishopMobility[14], RookMobility[15], QueenMobility[28];
ScorePair AttackKingZone[4];
ScorePair PawnOnBiColor, KnightAndQueen, BishopAndRook, RookOpen, Rook7th, Queen7th;
ScorePair AttackStronger, AttackCenter, ConnectedRooks, BishopsPair, RooksPair;
ScorePair KnightsPair, Tempo;

namespace {

// How a Mid_/End_ parameter pair becomes its table.
enum Rule {
    PieceRule,  // white piece-square entries: material added; the black half is derived after
    PawnRule,   // pawn square table: ranks 8 and 1 (rows 0 and 7) hold no pawn, forced to zero
    PlainRule,  // every element taken as it is
};

struct Target {
    ScorePair* table;
    Rule rule;
    Piece piece = NoPiece;  // the white piece of a PieceRule table
};

// One target per parameter pair, in ParamTable order.
const Target Targets[PARAM_COUNT / 2] = {
    {PieceSquare[WhitePawn], PieceRule, WhitePawn},
    {PieceSquare[WhiteKnight], PieceRule, WhiteKnight},
    {PieceSquare[WhiteBishop], PieceRule, WhiteBishop},
    {PieceSquare[WhiteRook], PieceRule, WhiteRook},
    {PieceSquare[WhiteQueen], PieceRule, WhiteQueen},
    {PieceSquare[WhiteKing], PieceRule, WhiteKing},
    {PawnPassed, PawnRule},
    {PawnPassedBlocked, PawnRule},
    {PawnPassedFree, PawnRule},
    {PawnConnectedFree, PawnRule},
    {PawnDoubled, PawnRule},
    {PawnIsolated, PawnRule},
    {PawnDoubledIsolated, PawnRule},
    {PawnBlocked, PawnRule},
    {PawnFence, PawnRule},
    {&PawnOnBiColor, PlainRule},
    {KnightStrong, PlainRule},
    {KnightForpost, PlainRule},
    {KnightKingDist, PlainRule},
    {&KnightAndQueen, PlainRule},
    {BishopStrong, PlainRule},
    {BishopMobility, PlainRule},
    {KnightMobility, PlainRule},
    {BishopKingDist, PlainRule},
    {&BishopAndRook, PlainRule},
    {RookMobility, PlainRule},
    {QueenMobility, PlainRule},
    {&RookOpen, PlainRule},
    {&Rook7th, PlainRule},
    {RookKingDist, PlainRule},
    {&Queen7th, PlainRule},
    {QueenKingDist, PlainRule},
    {KingPawnShield, PlainRule},
    {KingPawnStorm, PlainRule},
    {KingPassedDist, PlainRule},
    {AttackKingZone, PlainRule},
    {&AttackStronger, PlainRule},
    {&AttackCenter, PlainRule},
    {&ConnectedRooks, PlainRule},
    {&BishopsPair, PlainRule},
    {&RooksPair, PlainRule},
    {&KnightsPair, PlainRule},
    {&Tempo, PlainRule},
};

}  // namespace

void deriveEvalTables(const std::vector<int32_t>& source) {
    if (&source != &Weights) Weights = source;

    for (int k = 0; k < PARAM_COUNT / 2; ++k) {
        const ParamDescriptor& midParam = ParamTable[2 * k];
        const ParamDescriptor& endParam = ParamTable[2 * k + 1];
        const int32_t* mid = Weights.data() + midParam.offset;
        const int32_t* end = Weights.data() + endParam.offset;
        const Target& target = Targets[k];
        const Piece piece = target.piece;

        for (int i = 0; i < midParam.length; ++i) {
            ScorePair value = {mid[i], end[i]};
            const bool emptyRow = squareRow(i) == 0 || squareRow(i) == 7;
            if (target.rule == PawnRule && emptyRow) value = {0, 0};
            if (target.rule == PieceRule) {
                // A pawn never stands on its first or last rank: material only there.
                if (piece == WhitePawn && emptyRow) value = {0, 0};
                value += ScorePair{PieceValue[piece], PieceValue[piece]};
            }
            target.table[i] = value;
        }
    }

    // Black pieces: the white entry of the square mirrored top to bottom, negated, so that
    // sums over the board are White minus Black.
    for (Piece p = WhitePawn; p <= WhiteKing; p += 2)
        for (int s = 0; s < 64; ++s) {
            const ScorePair w = PieceSquare[p][s];
            PieceSquare[p + 1][s ^ 56] = {-w.mid, -w.end};
        }
}

bool describeTableEntry(const ScorePair* entry, EntrySource& source) {
    const ScorePair* pieceSquares = &PieceSquare[0][0];
    if (entry >= pieceSquares && entry < pieceSquares + 14 * 64) {
        const int code = int(entry - pieceSquares) / 64, s = int(entry - pieceSquares) % 64;
        if (code < WhitePawn) return false;
        // A black entry is the negated white entry of the mirrored square.
        const Piece white = Piece(code & ~1);
        const int sign = code & 1 ? -1 : 1;
        const int square = code & 1 ? s ^ 56 : s;
        const int k = white / 2 - 1;
        const bool noWeight =
            white == WhitePawn && (squareRow(square) == 0 || squareRow(square) == 7);
        source.mid = noWeight ? -1 : ParamTable[2 * k].offset + square;
        source.end = noWeight ? -1 : ParamTable[2 * k + 1].offset + square;
        source.sign = sign;
        source.constant = {sign * PieceValue[white], sign * PieceValue[white]};
        return true;
    }
    for (int k = 0; k < PARAM_COUNT / 2; ++k) {
        const Target& target = Targets[k];
        if (target.rule == PieceRule) continue;  // the piece-square table, handled above
        const int length = ParamTable[2 * k].length;
        if (entry < target.table || entry >= target.table + length) continue;
        const int i = int(entry - target.table);
        const bool noWeight = target.rule == PawnRule && (squareRow(i) == 0 || squareRow(i) == 7);
        source.mid = noWeight ? -1 : ParamTable[2 * k].offset + i;
        source.end = noWeight ? -1 : ParamTable[2 * k + 1].offset + i;
        source.sign = 1;
        source.constant = {0, 0};
        return true;
    }
    return false;
}
