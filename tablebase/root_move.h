// The move the tables choose at the root.
#pragma once
#include <cstdint>

#include "tablebase/moves.h"

constexpr TbMove TbRootLost = 0xFFFE;   // lost, and no move to rank
constexpr TbMove TbRootDrawn = 0xFFFF;  // drawn, and no drawing move

// Ranks the root moves by the tables; 0 when a probe fails. Also returns the root's DTZ.
TbMove rootProbe(const TbPosition& pos, int& dtz);
