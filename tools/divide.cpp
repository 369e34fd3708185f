// Placeholder until the divide subcommand is written.
#include <cstdio>

#include "tools/commands.h"

int divideCommand(int, char**) {
    std::fprintf(stderr, "drelva-util divide: not available yet\n");
    return 2;
}
