// The engine's one small random number generator (splitmix64), for everything that draws at
// random: the levels' move choice, self-play openings and samples, genfens. The caller keeps
// the state, so a fixed seed replays the same draws on every machine and in every build.
#pragma once

#include <cstdint>

inline uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
