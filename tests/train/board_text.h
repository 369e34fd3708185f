// A board given square by square, as the training records store it, written as a FEN with no
// castling rights and no en-passant square, so that a position can be checked by setFen.
#pragma once
#include <string>

#include "board/notation.h"
#include "board/position.h"

inline std::string boardFen(const Piece board[64], Color side, int fifty = 0) {
    Position pos;
    pos.clear();
    for (int s = 0; s < 64; ++s)
        if (board[s] != NoPiece) pos.addPiece(s, board[s]);
    pos.side = side;
    pos.fifty = fifty;
    return positionToFen(pos);
}
