// Moves as text: coordinate notation out, coordinate notation or SAN in.
#pragma once
#include <string>

#include "board/position.h"

std::string moveToUci(Move m);
std::string moveToSan(Move m, Position& pos, const MoveList& list);
Move parseMove(const std::string& text, Position& pos);
