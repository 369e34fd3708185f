// The probes: one table lookup, the capture search that resolves what the stored value
// cannot show, and the WDL and DTZ answers built on them.
#pragma once
#include "tablebase/tablebase.h"

// Success codes beyond 0 (failed) and 1 (value of the position's own table).
constexpr int TbDecidedByCapture = 2;
constexpr int TbOtherSideStored = -1;

// A WDL value in DTZ form, as after a zeroing move: {-2: -1, -1: -101, 0: 0, 1: 101, 2: 1}.
int wdlToDtz(int wdl);

// One WDL lookup for the side to move, without search.
int probeWdlTable(const TbPosition& pos, int& success);
// One DTZ lookup given the position's WDL value; TbOtherSideStored when the file holds only
// the other side to move.
int probeDtzTable(const TbPosition& pos, int wdl, int& success);
// WDL value by a search over captures and promotions (en-passant captures excluded).
int probeAb(const TbPosition& pos, int alpha, int beta, int& success);
