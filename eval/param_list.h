// The evaluation's named quantities, declared once: each expands to a middlegame and an endgame
// parameter of the same length (Mid_X, End_X), in this order. The parameter table, the weights
// file and its reader all follow this list.
#pragma once

// X(quantity, length)
#define DRELVA_PARAM_PAIRS(X)  \
    X(Pawn, 64)                \
    X(Knight, 64)              \
    X(Bishop, 64)              \
    X(Rook, 64)                \
    X(Queen, 64)               \
    X(King, 64)                \
    X(PawnPassed, 64)          \
    X(PawnPassedBlocked, 64)   \
    X(PawnPassedFree, 64)      \
    X(PawnConnectedFree, 64)   \
    X(PawnDoubled, 64)         \
    X(PawnIsolated, 64)        \
    X(PawnDoubledIsolated, 64) \
    X(PawnBlocked, 64)         \
    X(PawnFence, 64)           \
    X(PawnOnBiColor, 1)        \
    X(KnightStrong, 64)        \
    X(KnightForpost, 64)       \
    X(KnightKingDist, 10)      \
    X(KnightAndQueen, 1)       \
    X(BishopStrong, 64)        \
    X(BishopMobility, 14)      \
    X(KnightMobility, 9)       \
    X(BishopKingDist, 10)      \
    X(BishopAndRook, 1)        \
    X(RookMobility, 15)        \
    X(QueenMobility, 28)       \
    X(RookOpen, 1)             \
    X(Rook7th, 1)              \
    X(RookKingDist, 10)        \
    X(Queen7th, 1)             \
    X(QueenKingDist, 10)       \
    X(KingPawnShield, 10)      \
    X(KingPawnStorm, 10)       \
    X(KingPassedDist, 10)      \
    X(AttackKingZone, 4)       \
    X(AttackStronger, 1)       \
    X(AttackCenter, 1)         \
    X(ConnectedRooks, 1)       \
    X(BishopsPair, 1)          \
    X(RooksPair, 1)            \
    X(KnightsPair, 1)          \
    X(Tempo, 1)
