// Numbers given to drelva-util's flags. A value that is no number, or out of its range, is
// refused with one line on stderr naming the command and the flag; the command then exits
// with status 2, as for any other usage error.
#pragma once
#include <cstdint>
#include <limits>

constexpr uint64_t NO_FLAG_MAX = std::numeric_limits<uint64_t>::max();

// A whole decimal number from min to max (digits only: no sign, no space, no fraction).
bool readWholeFlag(const char* command, const char* flag, const char* text, uint64_t min,
                   uint64_t max, uint64_t& value);

// The same into an int (min at least 0).
bool readWholeFlag(const char* command, const char* flag, const char* text, int min, int max,
                   int& value);

// A decimal number (a fraction or an exponent allowed) of at least min, or above min when
// minExcluded is set.
bool readRealFlag(const char* command, const char* flag, const char* text, double min,
                  bool minExcluded, double& value);

// The value of --eval: "classical" or "network" (then network is set); anything else is
// false, a usage error for the caller.
bool readEvalChoice(const char* text, bool& network);
