// Pseudo-legal move generators; legality is decided when makeMove plays the move.
#pragma once
#include "board/position.h"

void generateAll(const Position& pos, MoveList& list);
void generateTactical(const Position& pos, MoveList& list);
void generateEvasions(const Position& pos, MoveList& list);
Bitboard checkMask(const Position& pos);

// What a node tries: the evasions when the side to move is in check, else every move.
inline void generateMoves(const Position& pos, MoveList& list, bool inCheck) {
    if (inCheck)
        generateEvasions(pos, list);
    else
        generateAll(pos, list);
}
inline void generateMoves(const Position& pos, MoveList& list) {
    generateMoves(pos, list, pos.inCheck());
}
