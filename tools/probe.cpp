// Placeholder until the probe subcommand is written.
#include <cstdio>

#include "tools/commands.h"

int probeCommand(int, char**) {
    std::fprintf(stderr, "drelva-util probe: not available yet\n");
    return 2;
}
