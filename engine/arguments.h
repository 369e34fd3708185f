// The command-line flags of the engines and of drelva-util: a weights file to play or measure
// with instead of the built-in defaults. Without them nothing changes.
#pragma once
#include <string>

struct WeightsArguments {
    std::string file;         // empty: the built-in weights
    bool allowFixed = false;  // let the file change values the design fixes
};

// Takes "--weights FILE" (or "--weights=FILE") and "--allow-fixed" out of argv, wherever they
// stand; the other arguments move down in order and argc shrinks. False, with a message, when
// --weights has no file name.
bool takeWeightsArguments(int& argc, char** argv, WeightsArguments& args, std::string& error);

// Reads the named file and, only when all of it is valid, installs it as Weights with its
// derived tables. True when no file was named.
bool applyWeightsArguments(const WeightsArguments& args, std::string& error);
