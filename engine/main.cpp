// Process entry: the global tables in their fixed order, the weights named on the command line
// if any, the main search object with the start position, then the command loop. Nothing else
// from the command line, and no file or environment variable, is read.
#include <cstdio>
#include <memory>
#include <string>

#include "control/search.h"
#include "engine/arguments.h"
#include "engine/commands.h"
#include "engine/startup.h"

namespace {

int refuse(const char* program, const std::string& message, int status) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    if (status == 2) std::fprintf(stderr, "usage: %s [--weights FILE [--allow-fixed]]\n", program);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Attack tables, hashing keys, parameter offsets and default weights, derived eval tables.
    initGlobalTables();

    // A weights file replaces the defaults before anything runs; a bad one ends the program
    // before the engine says a word, so a GUI never plays with half-read weights.
    WeightsArguments weights;
    std::string error;
    if (!takeWeightsArguments(argc, argv, weights, error)) return refuse(argv[0], error, 2);
    if (argc > 1) return refuse(argv[0], std::string("unknown argument '") + argv[1] + "'", 2);
    if (!applyWeightsArguments(weights, error)) return refuse(argv[0], error, 1);

    // About 18 MB of search tables: the main object lives on the heap, not the stack.
    auto main = std::make_unique<Search>();
    main->position.setStart();
    main->probeDepth = 1;  // the SyzygyProbeDepth default; workers keep 0

    int result = commandLoop(*main);
    main.reset();
    return result;
}
