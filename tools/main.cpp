// drelva-util: developer tools on the engine's own core library.
#include <cstdio>
#include <cstring>

#include "engine/startup.h"
#include "tools/commands.h"

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int, char**);
    const char* usage;
};

const Subcommand Subcommands[] = {
    {"perft", perftCommand,
     "perft [--chess960] DEPTH [FEN] | perft --epd FILE [--max-nodes N] [--chess960]"},
    {"divide", divideCommand, "divide [--chess960] DEPTH [FEN]"},
    {"eval", evalCommand, "eval FEN"},
    {"bench", benchCommand, "bench [DEPTH]"},
    {"probe", probeCommand, "probe --path DIRS [FEN]"},
};

int usage() {
    std::fprintf(stderr, "usage: drelva-util COMMAND ...\n");
    for (const Subcommand& c : Subcommands) std::fprintf(stderr, "  drelva-util %s\n", c.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    initGlobalTables();
    for (const Subcommand& c : Subcommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    return usage();
}
