// Placeholder until the eval subcommand is written.
#include <cstdio>

#include "tools/commands.h"

int evalCommand(int, char**) {
    std::fprintf(stderr, "drelva-util eval: not available yet\n");
    return 2;
}
