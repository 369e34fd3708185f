// Move ordering: ordering scores for a move list, incremental best-first selection, and the
// history and killer updates at a beta cut-off. The functions are members of SearchCore.
#pragma once
#include "search/core.h"

// Ordering scores of the move classes.
constexpr int32_t TtMoveScore = 7000000;
constexpr int32_t TacticalBaseScore = 6000000;
constexpr int32_t KillerScore = 5000000;
