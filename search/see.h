// Static exchange evaluation: the material balance of the capture sequence on one square,
// each side recapturing with its least valuable attacker or standing pat.
#pragma once
#include "board/position.h"

// Side is about to capture on square, where a piece worth target stands; value is side's
// balance if it stops now. Only pieces inside occupancy take part, so removing an attacker
// from occupancy lets the slider behind it join in. Pins are ignored.
int staticExchange(const Position& pos, int square, Color side, int value, int target,
                   Bitboard occupancy);
