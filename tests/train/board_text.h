// A board given square by square, as the training records store it, written as a FEN with no
// castling rights and no en-passant square, so that a position can be checked by setFen.
#pragma once
#include <string>

#include "board/types.h"

inline std::string boardFen(const Piece board[64], Color side, int fifty = 0) {
    static const char letters[] = "..PpNnBbRrQqKk";
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece p = board[row * 8 + file];
            if (p == NoPiece) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += letters[p];
        }
        if (empty) fen += char('0' + empty);
        if (row < 7) fen += '/';
    }
    return fen + (side == White ? " w - - " : " b - - ") + std::to_string(fifty) + " 1";
}
