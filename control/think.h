// Pieces of the iterative-deepening driver that are worth naming on their own.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "search/core.h"

// The root window of one iteration and how far it reaches around the expected score.
struct AspirationWindow {
    int alpha;
    int beta;
    int delta;
};

// The first window of an iteration: the previous score +- 5 from depth 4 on, else full.
AspirationWindow openWindow(int previousScore, int rootDepth);

// After a root search returned `score` in the window: widens the window on a fail low or a
// fail high and returns true when the root must be searched again; returns false when the
// score lies inside the window or the window cannot grow any further.
bool widenWindow(AspirationWindow& window, int score);

// The depth a worker (threadIndex 1, 2, ...) searches when the nominal depth is `nominalDepth`:
// some workers always run ahead, so that their table entries are ready when the main thread
// gets there.
int workerRootDepth(int threadIndex, int nominalDepth);

// Nodes per second for the info lines: 0 (not printed) until more than a second has passed,
// so that early lines do not show rates measured over a few milliseconds.
uint64_t nodeRate(uint64_t nodes, uint32_t elapsed);

// No iteration reaches this depth at the given skill level (128 at full strength).
int maxDepthForSkill(int skillLevel);

// The score of a root the tables decide, as the search scores a tablebase result one ply
// away (the tables tell who wins, not how fast): tbWinIn(1) for a win, tbLossIn(1) for a
// loss, 0 for a draw, and 0 also when the distance to zeroing plus the fifty-move counter
// passes 100 plies, so that the fifty-move rule saves the loser.
int tablebaseRootScore(int dtz, int fifty);

// Whether a root score is a mate for the side to move in `moves` moves or fewer (never for
// moves = 0, which sets no mate limit).
bool mateWithin(int score, uint32_t moves);

// One line of a MultiPV search as its root search left it: the score and the variation.
struct RootLine {
    int score;
    int length;
    Move pv[MAX_PLY];
};

// The reply the transposition table holds for the position after `best`, when that entry
// names a move legal there; 0 otherwise. For a principal variation that ends after its first
// move (a root search cut by a fail high or low), this is the reply the search had in mind.
// The position is left as it was; the table is only read.
Move tablePonderMove(Position& pos, Move best);
