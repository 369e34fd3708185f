// Placeholder until the perft subcommand is written.
#include <cstdio>

#include "tools/commands.h"

int perftCommand(int, char**) {
    std::fprintf(stderr, "drelva-util perft: not available yet\n");
    return 2;
}
