#include "board/keys.h"

uint64_t PieceKey[64][14];
uint32_t PawnKey[64][14];
uint64_t SideKey[2];
uint64_t CastleKey[256];
uint64_t EpKey[256];

namespace {

// One linear congruential generator, fixed seed: the keys are the same in every run.
struct KeyGenerator {
    uint64_t state = 30147;
    uint64_t next() { return state = state * 0x27BB2EE687B0B0FDULL + 0xB504F32DULL; }
};

}  // namespace

void initKeys() {
    KeyGenerator gen;
    for (int s = 0; s < 64; s++) {
        for (int p = 0; p < 14; p++) {
            PieceKey[s][p] = gen.next();
            PawnKey[s][p] = (p == 2 || p == 3) ? uint32_t(gen.next() >> 32) : 0;
        }
    }
    SideKey[0] = gen.next();
    SideKey[1] = gen.next();
    for (int i = 0; i < 256; i++) {
        CastleKey[i] = gen.next();
        EpKey[i] = gen.next();
    }
}
