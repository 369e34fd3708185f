// The engine's identification and options: the uci and setoption commands.
#pragma once
#include <string>
#include <vector>

struct MainSearch;

// Largest Move Overhead in ms: five seconds covers the slowest server lag worth playing on.
constexpr int MAX_MOVE_OVERHEAD = 5000;

// Identification, author, the option lines, uciok.
void uciCommand();

// setoption name <name> value <value>; tokens as the command loop splits the line.
void setOptionCommand(MainSearch& main, const std::vector<std::string>& tokens);
