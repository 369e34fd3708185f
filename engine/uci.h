// The engine's identification and options: the uci and setoption commands.
#pragma once
#include <string>
#include <vector>

struct Search;

// Identification, author, the option lines, uciok.
void uciCommand();

// setoption name <name> value <value>; tokens as the command loop splits the line.
void setOptionCommand(Search& main, const std::vector<std::string>& tokens);
