// Argument reading shared by the perft and divide subcommands.
#pragma once
#include <string>

#include "board/position.h"

// A whole non-negative decimal number.
bool parseCount(const char* text, long long& value);

// Removes every "--chess960" from the arguments; true when there was one.
bool takeChess960Flag(int& argc, char** argv);

// True when the castling field of a FEN names rook files (Shredder form, "HAha"): such a
// position can only be read with Chess960 castling.
bool namesRookFiles(const std::string& fen);

// DEPTH [FEN words...]: the depth, then the position (the start position when no FEN is
// given; several words are joined with spaces), with Chess960 castling when `chess960` is
// set or the castling field names rook files. Reports a problem on stderr and returns false.
bool readDepthAndPosition(const char* command, int argc, char** argv, Position& pos, int& depth,
                          bool chess960);
