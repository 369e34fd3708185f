// Placeholder until the bench subcommand is written.
#include <cstdio>

#include "tools/commands.h"

int benchCommand(int, char**) {
    std::fprintf(stderr, "drelva-util bench: not available yet\n");
    return 2;
}
