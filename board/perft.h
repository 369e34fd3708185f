// Counting the leaves of the legal move tree: the check of the generators and of makeMove.
#pragma once
#include <cstdint>

#include "board/position.h"

// Number of moves of a pseudo-legal list of the position that makeMove would accept, found
// from its checks and pins without playing them (castling and en passant excepted).
uint64_t countLegalMoves(Position& pos, const MoveList& list);

// Leaf count of the legal move tree to `depth` plies (depth 0 counts the position itself).
// Uses the search's own generators: evasions when in check, all moves otherwise, with
// legality decided by makeMove.
uint64_t perft(Position& pos, int depth);
