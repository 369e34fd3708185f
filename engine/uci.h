// The engine's identification and options: the uci and setoption commands, on the option
// table (engine/options.h).
#pragma once
#include <string>
#include <vector>

struct MainSearch;

// Identification, author, the option lines, uciok.
void uciCommand();

// setoption name <name> value <value>; tokens as the command loop splits the line.
void setOptionCommand(MainSearch& main, const std::vector<std::string>& tokens);
