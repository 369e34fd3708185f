// The evaluation's terms, declared once. Each row names a quantity, its length and the rule by
// which its table is derived. It expands to a middlegame and an endgame parameter of that length
// (Mid_X, End_X), in this order, and to the table the evaluation reads. The parameter table, the
// derived tables with their declarations, the built-in weights and the weights file reader all
// follow this list: a new term is a row here, its line in eval/weights.txt and its use in
// eval/evaluate.cpp.
#pragma once

// How a Mid_/End_ parameter pair becomes its table.
enum TableRule {
    PieceRule,   // the row PieceSquare[White<X>]: material added; the black rows are derived
    PawnRule,    // ScorePair X[64] of pawn squares: ranks 8 and 1 hold no pawn, forced to zero
    PlainRule,   // ScorePair X[length], every element taken as it is
    SingleRule,  // one ScorePair X (length 1)
};

// X(quantity, length, rule)
#define DRELVA_PARAM_PAIRS(X)            \
    X(Pawn, 64, PieceRule)               \
    X(Knight, 64, PieceRule)             \
    X(Bishop, 64, PieceRule)             \
    X(Rook, 64, PieceRule)               \
    X(Queen, 64, PieceRule)              \
    X(King, 64, PieceRule)               \
    X(PawnPassed, 64, PawnRule)          \
    X(PawnPassedBlocked, 64, PawnRule)   \
    X(PawnPassedFree, 64, PawnRule)      \
    X(PawnConnectedFree, 64, PawnRule)   \
    X(PawnDoubled, 64, PawnRule)         \
    X(PawnIsolated, 64, PawnRule)        \
    X(PawnDoubledIsolated, 64, PawnRule) \
    X(PawnBlocked, 64, PawnRule)         \
    X(PawnFence, 64, PawnRule)           \
    X(PawnOnBiColor, 1, SingleRule)      \
    X(KnightStrong, 64, PlainRule)       \
    X(KnightForpost, 64, PlainRule)      \
    X(KnightKingDist, 10, PlainRule)     \
    X(KnightAndQueen, 1, SingleRule)     \
    X(BishopStrong, 64, PlainRule)       \
    X(BishopMobility, 14, PlainRule)     \
    X(KnightMobility, 9, PlainRule)      \
    X(BishopKingDist, 10, PlainRule)     \
    X(BishopAndRook, 1, SingleRule)      \
    X(RookMobility, 15, PlainRule)       \
    X(QueenMobility, 28, PlainRule)      \
    X(RookOpen, 1, SingleRule)           \
    X(Rook7th, 1, SingleRule)            \
    X(RookKingDist, 10, PlainRule)       \
    X(Queen7th, 1, SingleRule)           \
    X(QueenKingDist, 10, PlainRule)      \
    X(KingPawnShield, 10, PlainRule)     \
    X(KingPawnStorm, 10, PlainRule)      \
    X(KingPassedDist, 10, PlainRule)     \
    X(AttackKingZone, 4, PlainRule)      \
    X(AttackStronger, 1, SingleRule)     \
    X(AttackCenter, 1, SingleRule)       \
    X(ConnectedRooks, 1, SingleRule)     \
    X(BishopsPair, 1, SingleRule)        \
    X(RooksPair, 1, SingleRule)          \
    X(KnightsPair, 1, SingleRule)        \
    X(Tempo, 1, SingleRule)
