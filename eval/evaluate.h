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
