// Process entry: the global tables in their fixed order, the weights named on the command line
// if any, the main search object with the start position, then the command loop, or the
// commands given as arguments (engine/command_line.h). No file or environment variable is
// read.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/threads.h"
#include "engine/arguments.h"
#include "engine/command_line.h"
#include "engine/commands.h"
#include "engine/startup.h"

namespace {

// One line on standard error: what is wrong and, for a usage error, how it is used.
int refuse(const char* program, const std::string& message, int status) {
    if (status == 2)
        std::fprintf(stderr, "%s: %s (usage: %s [--weights FILE [--allow-fixed]] [COMMAND ...])\n",
                     program, message.c_str(), program);
    else
        std::fprintf(stderr, "%s: %s\n", program, message.c_str());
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
    // Every command on the command line is checked before any runs, so that a typo in the
    // last one does not come to light after a long first one.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments)
        if (!checkArgument(argument, error)) return refuse(argv[0], error, 2);
    if (!applyWeightsArguments(weights, error)) return refuse(argv[0], error, 1);

    // About 18 MB of search tables: the main object lives on the heap, not the stack.
    auto main = std::make_unique<MainSearch>();
    main->position.setStart();

    if (!arguments.empty()) runArguments(*main, arguments);
    int result = commandLoop(*main);
    main.reset();
    return result;
}
