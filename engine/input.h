// Reading the command lines a GUI sends.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Longest input line kept; the rest of a longer line is read and dropped.
constexpr size_t MAX_LINE = 1 << 20;

// Reads one line without its line feed (and without a trailing carriage return). At most
// MAX_LINE characters are kept. False at end of input with nothing read.
bool readLine(std::FILE* in, std::string& line);
