// drelva-util uci --seed S: the engine's UCI session with the Elo levels' random choices
// drawn from a fixed seed, so that a level replays the same moves for the same commands
// (tests and calibration runs; the engine itself seeds from the clock).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "control/threads.h"
#include "engine/commands.h"
#include "tools/commands.h"
#include "tools/flags.h"

int uciToolCommand(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[0], "--seed") != 0) {
        std::fprintf(stderr, "usage: drelva-util uci --seed S\n");
        return 2;
    }
    uint64_t seed = 0;
    if (!readWholeFlag("uci", "--seed", argv[1], 0, NO_FLAG_MAX, seed)) return 2;
    auto main = std::make_unique<MainSearch>();
    main->position.setStart();
    main->levelRandom = seed;
    return commandLoop(*main);
}
