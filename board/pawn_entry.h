// One cached pawn structure; the table of these lives in every Position.
#pragma once
#include "board/types.h"

struct PawnFileSlot {
    int8_t whiteRear;  // largest row of a White pawn on the file, 0 when none
    int8_t blackRear;  // smallest row of a Black pawn on the file, 7 when none
};

struct PawnEntry {
    uint32_t entryKey;          // pawnHash of the structure; 0 = empty
    PawnFileSlot fileSlot[10];  // slot k is file k - 1; slots 0 and 9 are off the board
    Bitboard passed[2];
    Bitboard doubled[2];
    Bitboard isolated[2];
    Bitboard strongSquares[2];  // attacked by own pawns, never attackable by enemy pawns
};

constexpr int PAWN_TABLE_SIZE = 131072;
