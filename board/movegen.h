// Pseudo-legal move generators; legality is decided when makeMove plays the move.
#pragma once
#include "board/position.h"

void generateAll(const Position& pos, MoveList& list);
void generateTactical(const Position& pos, MoveList& list);
void generateEvasions(const Position& pos, MoveList& list);
Bitboard checkMask(const Position& pos);
