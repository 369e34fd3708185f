// Moves and positions as text: coordinate notation and FEN out, coordinate notation or SAN in.
#pragma once
#include <string>

#include "board/position.h"

std::string moveToUci(Move m);
// The position as a six-field FEN that setFen reads back to the same position. Under Chess960
// rules the castling rights name the files of their rooks.
std::string positionToFen(const Position& pos);
std::string moveToSan(Move m, Position& pos, const MoveList& list);
Move parseMove(const std::string& text, Position& pos);
