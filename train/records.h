// Network training data: one fixed 32-byte record per quiet position of a self-play game (or
// of any engine's scored games), written in this layout on every machine, little-endian:
//
//   bytes  0-7   occupancy: bit s set when square s holds a piece (the engine's squares,
//                a8 = 0 ... h8 = 7 ... a1 = 56 ... h1 = 63)
//   bytes  8-23  the occupied squares' pieces in ascending square order, two to a byte, the
//                first in the low nibble; a nibble is the engine's piece code (2 = white pawn
//                ... 13 = black king); at most 32 pieces, unused nibbles zero
//   bytes 24-25  score: the search's score in centipawns, from the side to move's view
//   byte  26     result from the side to move's view: 0 lost, 1 drawn, 2 won
//   byte  27     side to move: 0 White, 1 Black
//   byte  28     half-moves since the last capture or pawn move, at most 255
//   bytes 29-31  zero
//
// The board is stored as it stands, not flipped: the reader turns it to either side's view.
#pragma once
#include <cstdint>

#include "board/types.h"

constexpr int DATA_RECORD_BYTES = 32;
constexpr int DATA_RECORD_PIECES_MAX = 32;

// A position as the trainer reads it: its pieces by square and the two labels.
struct DataPosition {
    Bitboard occupancy;
    int pieceCount;
    Square square[DATA_RECORD_PIECES_MAX];  // ascending
    Piece piece[DATA_RECORD_PIECES_MAX];
    int16_t score;   // centipawns, side to move's view
    uint8_t result;  // 0, 1, 2: lost, drawn, won for the side to move
    Color side;
    uint8_t fifty;
};

// Fills the 32 bytes from a board given square by square (NoPiece where empty). False, and
// nothing written, when more than 32 squares are occupied.
bool encodeDataRecord(const Piece board[64], Color side, int score, uint8_t result, int fifty,
                      uint8_t out[DATA_RECORD_BYTES]);

// Reads one record. False for bytes no encoder writes: more than 32 pieces, a nibble that is
// no piece, a result above 2, a side above 1, or non-zero padding.
bool decodeDataRecord(const uint8_t in[DATA_RECORD_BYTES], DataPosition& out);
