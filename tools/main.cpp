// drelva-util: developer tools on the engine's own core library.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/arguments.h"
#include "engine/startup.h"
#include "tools/commands.h"

namespace {

// One row per command: the word that selects it, the function that runs it and its line in the
// usage text.
struct Subcommand {
    const char* name;
    int (*run)(int, char**);
    const char* usage;
};

// Both the dispatch in main and the usage listing walk this table, so a new row is enough to make
// a command callable and listed. Names are compared whole, so the order of rows affects only the
// listing.
const Subcommand Subcommands[] = {
    {"perft", perftCommand,
     "perft [--chess960] DEPTH [FEN] | perft --epd FILE [--max-nodes N] [--chess960]"},
    {"divide", divideCommand, "divide [--chess960] DEPTH [FEN]"},
    {"eval", evalCommand, "eval FEN"},
    {"bench", benchCommand, "bench [DEPTH [THREADS]] [--eval classical|network]"},
    {"probe", probeCommand, "probe --path DIRS [FEN]"},
    {"tune", tuneToolCommand,
     "tune POSITIONS [--output FILE] [--iterations N] [--rate R] [--regularise L] "
     "[--threads N] [--freeze NAME]... [--min-positions N] [--report FILE] [--check] [--quiet]"},
    {"datagen", datagenCommand,
     "datagen --openings FILE --output FILE [--games N] [--nodes N] [--threads N] [--seed S] "
     "[--samples N] [--hash MB] [--seconds T] [--quiet]"},
    {"positions", positionsCommand,
     "positions [--min-ply P] [--every K] [--output FILE] GAMES.pgn ..."},
    {"wdl", wdlCommand, "wdl POSITIONS [--iterations N]"},
    {"uci", uciToolCommand, "uci --seed S"},
    {"train", trainCommand,
     "train DATA... --output NET [--threads N] [--seed S] [--epochs E] [--batch B] [--lr R] "
     "[--lambda L] [--hidden H] [--resume CHECKPOINT] [--checkpoint FILE] [--quiet]"},
};

int usage() {
    std::fprintf(stderr, "usage: drelva-util [--weights FILE [--allow-fixed]] COMMAND ...\n");
    for (const Subcommand& c : Subcommands)
        std::fprintf(stderr, "  drelva-util %s\n", c.usage);
    return 2;
}

}  // namespace

// The exit status is the subcommand's own, or 2 for a usage error and 1 when the weights cannot be
// applied.
int main(int argc, char** argv) {
    initGlobalTables();
    // A weights file (for eval, bench and any other command) replaces the built-in defaults.
    WeightsArguments weights;
    std::string error;
    // The command is looked up at argv[1] further down, so the weights options have to be out of
    // argc and argv by then.
    if (!takeWeightsArguments(argc, argv, weights, error)) {
        std::fprintf(stderr, "drelva-util: %s\n", error.c_str());
        return usage();
    }
    // Tested before the weights are applied, and it also guards the read of argv[1] below.
    if (argc < 2) return usage();
    if (!applyWeightsArguments(weights, error)) {
        std::fprintf(stderr, "drelva-util: %s\n", error.c_str());
        return 1;
    }
    // The subcommand sees only its own arguments: for "drelva-util bench 12 2", argc is 4 here,
    // and benchCommand gets argc 2 with argv[0] "12".
    for (const Subcommand& c : Subcommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    return usage();
}
