// Reading a weights file: the text the tuner writes, one line per parameter with its name and
// then its values, so that tuned weights can be tried without a rebuild.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the file into `weights` (laid out like Weights). Every parameter must appear exactly
// once with its full count of integer values; blank lines are ignored and the order is free.
// Unless `allowFixed` is set, a value that the design fixes (isFixedWeight) must keep its
// built-in default. On failure `weights` is left untouched and `error` names the line.
bool readWeightsFile(const std::string& path, bool allowFixed, std::vector<int32_t>& weights,
                     std::string& error);
