// Squares, colours, pieces, moves and the move list shared by every subsystem.
#pragma once
#include <cstdint>

using Bitboard = uint64_t;
using Square = uint8_t;  // a8 = 0 ... h8 = 7 ... a1 = 56 ... h1 = 63
using Piece = uint8_t;   // colour in bit 0, kind in the other bits
using Color = int;       // White = 0, Black = 1
using Move = uint32_t;   // from | to << 6 | promotion << 12 | captured << 16 | piece << 20

constexpr Color White = 0;
constexpr Color Black = 1;

constexpr Square NoSquare = 64;

// Piece kinds (colour bit clear) and the coloured codes.
enum : Piece {
    NoPiece = 0,
    Pawn = 2,
    Knight = 4,
    Bishop = 6,
    Rook = 8,
    Queen = 10,
    King = 12,
    WhitePawn = 2,
    BlackPawn = 3,
    WhiteKnight = 4,
    BlackKnight = 5,
    WhiteBishop = 6,
    BlackBishop = 7,
    WhiteRook = 8,
    BlackRook = 9,
    WhiteQueen = 10,
    BlackQueen = 11,
    WhiteKing = 12,
    BlackKing = 13,
};
constexpr int PieceCodes = 14;

// Material by piece code: the piece-square tables add it to every square, move ordering and
// the exchange evaluation count with it. The king is priced out of every trade.
constexpr int32_t PieceValue[PieceCodes] = {0,   0,   100, 100,  310,  310,   330,
                                            330, 500, 500, 1000, 1000, 20000, 20000};

constexpr Color pieceColor(Piece p) { return p & 1; }
constexpr Piece pieceKind(Piece p) { return p & ~1; }
constexpr Piece makePiece(Piece kind, Color c) { return Piece(kind | c); }

constexpr int squareRow(int s) { return s >> 3; }    // 0 = rank 8
constexpr int squareColumn(int s) { return s & 7; }  // 0 = file a

// Move fields.
constexpr Move NoMove = 0;
constexpr Move encodeMove(int from, int to, int promotion, int captured, int piece) {
    return Move(from | to << 6 | promotion << 12 | captured << 16 | piece << 20);
}
constexpr int moveFrom(Move m) { return m & 0x3F; }
constexpr int moveTo(Move m) { return (m >> 6) & 0x3F; }
constexpr Piece movePromotion(Move m) { return Piece((m >> 12) & 0xF); }
constexpr Piece moveCaptured(Move m) { return Piece((m >> 16) & 0xF); }
constexpr Piece movePiece(Move m) { return Piece((m >> 20) & 0xF); }
constexpr bool isCapture(Move m) { return moveCaptured(m) != 0; }
constexpr bool isPromotion(Move m) { return movePromotion(m) != 0; }
constexpr bool isTactical(Move m) { return (m & 0xFF000) != 0; }

// Castling is the king's two-square move; these four words identify it wherever it matters.
constexpr Move WhiteShortCastle = 0x00C00FBC;
constexpr Move WhiteLongCastle = 0x00C00EBC;
constexpr Move BlackShortCastle = 0x00D00184;
constexpr Move BlackLongCastle = 0x00D00084;
constexpr Move CastleMoves[2][2] = {{WhiteShortCastle, WhiteLongCastle},
                                    {BlackShortCastle, BlackLongCastle}};

constexpr int MAX_MOVES = 256;

struct MoveEntry {
    Move move;
    int32_t score;
};

struct MoveList {
    MoveEntry entries[MAX_MOVES];
    uint64_t count = 0;

    void add(Move m) { entries[count++].move = m; }
    Move operator[](uint64_t i) const { return entries[i].move; }
};
