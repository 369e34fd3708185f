// Counting the leaves of the legal move tree: the check of the generators and of makeMove.
#pragma once
#include <cstdint>

#include "board/position.h"

// Number of moves of a candidate list that makeMove accepts; each is played and taken back.
// Lives beside makeMove so that both moves of the pair are compiled into its loop.
uint64_t countLegalMoves(Position& pos, const MoveList& list);

// Leaf count of the legal move tree to `depth` plies (depth 0 counts the position itself).
// Uses the search's own generators: evasions when in check, all moves otherwise, with
// legality decided by makeMove.
uint64_t perft(Position& pos, int depth);
