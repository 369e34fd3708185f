// Zobrist-style hashing keys drawn from one fixed linear congruential generator.
#pragma once
#include "board/types.h"

extern uint64_t PieceKey[64][14];
extern uint32_t PawnKey[64][14];
extern uint64_t SideKey[2];
extern uint64_t CastleKey[256];
extern uint64_t EpKey[256];

void initKeys();
