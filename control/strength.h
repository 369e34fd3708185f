// Play at a chosen strength (UCI_LimitStrength, UCI_Elo): a level searches a fixed number of
// nodes on one thread, looks at its best few root moves, and picks among them with an error
// that grows as the level drops. Work, not time, sets the strength, so a level plays alike
// on any machine.
#pragma once
#include <cstdint>

#include "board/types.h"

// The UCI_Elo range. Levels from 1400 up are measured against an outside reference; those
// below extrapolate the measured ones (README).
constexpr int32_t MIN_ELO = 800;
constexpr int32_t MAX_ELO = 2000;
constexpr int32_t DEFAULT_ELO = 1500;

// Root moves a level compares: the best few, as MultiPV would show them. The top level, whose
// error is 0, searches one line.
constexpr int LEVEL_CANDIDATES = 4;

struct StrengthLevel {
    uint64_t nodes;   // search budget of one move, counted on the level's single thread
    int32_t errorCp;  // largest random bonus a root move can draw, in centipawns
};

// The settings of UCI_Elo `elo` (clamped to MIN_ELO ... MAX_ELO): more nodes and a smaller
// error at every step up.
StrengthLevel strengthForElo(int32_t elo);

// A state drawn from the system clock, for play that varies from game to game.
uint64_t clockSeed();

// The move a level plays among `count` root moves (count >= 1) with their scores, best
// first: each score gets a random bonus of 0 ... errorCp - 1 and the largest total wins. Ties
// go to the better-searched move. An error of 0 plays moves[0].
int pickLevelMove(const int32_t* scores, int count, int32_t errorCp, uint64_t& state);
