// The board state the search plays moves on: redundant placement views, game state,
// incremental keys and piece-square sums, and an undo stack that also detects repetitions.
#pragma once
#include <memory>
#include <string>

#include "board/keys.h"
#include "board/pawn_entry.h"
#include "board/types.h"

struct UndoRecord {
    uint8_t castling;
    uint8_t ep;
    int32_t fifty;
    uint64_t key;  // full key before the move
    Move move;     // 0 for a null move
};

constexpr int UNDO_CAPACITY = 1024;

// Castling-right flags.
enum : uint8_t { WhiteShort = 1, WhiteLong = 2, BlackShort = 16, BlackLong = 32 };

extern const int PhaseWeight[14];
extern const uint8_t CastleMask[64];

// Castling wings: short castling ends with the king on g1/g8, long with it on c1/c8.
enum : int { ShortWing = 0, LongWing = 1 };

// Castling geometry, fixed by the FEN for the whole game. In standard chess it is the corner
// rooks and the king on e1/e8; in Chess960 each right belongs to the rook that stood on its
// file, and castling is the king taking that rook.
struct CastlingGeometry {
    uint8_t mask[64];      // ANDed into the rights by every move from or to the square
    Move move[2][2];       // [colour][wing] the castling move word
    Square rook[2][2];     // [colour][wing] the square the castling rook starts on
    Bitboard empty[2][2];  // squares king and rook cross or land on, themselves excepted
    Bitboard safe[2][2];   // squares the king crosses or lands on
};

// The pawn table lives in whole pages of its own (board/pages.h): zero, and no cost, until
// the search writes to it.
struct PawnTableRelease {
    void operator()(PawnEntry* table) const;
};

// What setFen found wrong with a text. A rejected text leaves the position unusable until
// the next accepted one; the caller decides how to report it.
enum class FenError : uint8_t {
    None,
    Empty,            // shorter than five characters, or no fields at all
    Placement,        // unknown piece letter, or a piece beyond h1
    SideToMove,       // neither "w" nor "b"
    Castling,         // a letter the castling field cannot hold, or a right without its pieces
    EnPassant,        // not a square, or on a rank the last move cannot have passed over
    Kings,            // not exactly one king of each colour
    PawnOnEdge,       // a pawn on the first or last rank
    Material,         // more pieces or promotions than a game can produce
    OpponentInCheck,  // the side that just moved has left its king in check
};

// A few words naming the fault, for tools and messages ("bad castling field").
const char* fenErrorText(FenError error);

// The answer of setFen: true when the text was accepted, else the reason.
struct FenResult {
    FenError error;
    explicit operator bool() const { return error == FenError::None; }
    const char* reason() const { return fenErrorText(error); }
};

struct Position {
    Bitboard pieceBB[14];
    Bitboard colorBB[2];
    Piece board[64];
    uint8_t castling;
    int32_t pieceCount[14];
    Square ep;       // square a pawn just passed over, 64 = none
    int32_t fifty;   // half-moves since the last capture or pawn move
    uint64_t hash;   // placement part of the key
    Square king[2];  // 64 when absent
    int32_t material[2];
    uint32_t pawnHash;
    int32_t ply;             // game ply
    int32_t psqMid, psqEnd;  // White-minus-Black material and piece-square sums
    Color side;

    bool chess960;  // castling written and read as the king taking its own rook
    CastlingGeometry castle;

    UndoRecord undo[UNDO_CAPACITY];
    int32_t undoCount;
    // PAWN_TABLE_SIZE entries, zero keys when built
    std::unique_ptr<PawnEntry[], PawnTableRelease> pawnTable;

    Position();
    Position(const Position&) = delete;
    Position& operator=(const Position&) = delete;

    void clear();
    // With chess960 the castling field may name rook files (Shredder or X-FEN form) and
    // castling moves are the king taking its own rook. Prints nothing: the caller reports a
    // rejected text.
    FenResult setFen(const std::string& text, bool chess960 = false);
    void setStart(bool chess960 = false);

    void addPiece(int s, Piece p);
    void removePiece(int s);

    bool makeMove(Move m);
    void unmakeMove();
    void makeNull();
    void unmakeNull();

    bool isAttacked(int s, Color c) const;
    bool inCheck() const { return isAttacked(king[side], side ^ 1); }
    bool canCastle(Color c, int wing) const;
    int repetitions() const;
    uint64_t key() const;
    // The key the position will have once m is played, computed without playing it (for
    // fetching the child's table entry early). Exact for every move except Chess960
    // castling, which moves the rook in a way this leaves out; it is only a hint there.
    uint64_t keyAfter(Move m) const {
        const int from = moveFrom(m), to = moveTo(m);
        const Piece piece = movePiece(m), captured = moveCaptured(m), promotion = movePromotion(m);
        uint64_t h = hash ^ PieceKey[from][piece] ^ PieceKey[to][promotion ? promotion : piece];
        // Only an en-passant capture lands on the en-passant square, which is empty.
        if (captured) h ^= PieceKey[to != ep ? to : side == White ? to + 8 : to - 8][captured];
        int newEp = NoSquare;
        if (piece <= BlackPawn) {
            if ((to ^ from) == 16) newEp = (from + to) >> 1;
        } else if (piece >= WhiteKing && (m == CastleMoves[side][0] || m == CastleMoves[side][1])) {
            // Standard castling: the corner rook goes to the square the king passed over.
            const int row = side == White ? 56 : 0, rook = Rook | side;
            const bool isShort = m == CastleMoves[side][0];
            h ^= PieceKey[row + (isShort ? 7 : 0)][rook] ^ PieceKey[row + (isShort ? 5 : 3)][rook];
        }
        return h ^ SideKey[side ^ 1] ^ EpKey[newEp] ^
               CastleKey[castling & castle.mask[to] & castle.mask[from]];
    }
    // The pawn-table entry the position will read once m is played, or nullptr when m leaves
    // the pawns as they are (and with them the entry the position reads now).
    const PawnEntry* pawnEntryAfter(Move m) const {
        const Piece piece = movePiece(m), captured = moveCaptured(m);
        if (piece > BlackPawn && (captured == 0 || captured > BlackPawn)) return nullptr;
        const int to = moveTo(m);
        // Only pawns have pawn keys: a promotion's new piece adds nothing.
        uint32_t h = pawnHash ^ PawnKey[moveFrom(m)][piece] ^
                     PawnKey[to][movePromotion(m) ? movePromotion(m) : piece];
        if (captured) h ^= PawnKey[to != ep ? to : side == White ? to + 8 : to - 8][captured];
        return &pawnTable[h & (PAWN_TABLE_SIZE - 1)];
    }
    uint64_t keyAfterNull() const {
        return hash ^ SideKey[side ^ 1] ^ EpKey[NoSquare] ^ CastleKey[castling];
    }

    Bitboard occupancy() const { return colorBB[White] | colorBB[Black]; }
    Bitboard pieces(Piece kind, Color c) const { return pieceBB[kind | c]; }

    // Drops all but the newest `keep` undo records, so that a very long game history
    // cannot run the undo stack out of room. Repetition detection keeps the kept records.
    void trimHistory(int keep);
    void clearPawnTable();
};
