// Argument reading shared by the perft and divide subcommands.
#pragma once
#include "board/position.h"

// A whole non-negative decimal number.
bool parseCount(const char* text, long long& value);

// DEPTH [FEN words...]: the depth, then the position (the start position when no FEN is
// given; several words are joined with spaces). Reports a problem on stderr and returns false.
bool readDepthAndPosition(const char* command, int argc, char** argv, Position& pos, int& depth);
