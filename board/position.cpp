#include "board/position.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/keys.h"
#include "board/pages.h"
#include "board/perft.h"
#include "eval/tables.h"

const int PhaseWeight[14] = {0, 0, 0, 0, 3, 3, 3, 3, 5, 5, 10, 10, 0, 0};

// Moving from or to a square ANDs the castling rights with its entry: the king squares take
// both rights of their colour, the corners the right of their rook.
const uint8_t CastleMask[64] = {
    0xDF, 0xFF, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xEF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFD, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFE,
};

namespace {

struct CastleSquareSet {
    uint8_t shortFlag, longFlag;
    Square kingShort, rookLong, rookShort, kingLong;
    Square rookFromLong, knightLong, rookFromShort;
};

const CastleSquareSet CastleSquares[2] = {
    {WhiteShort, WhiteLong, 62, 59, 61, 58, 56, 57, 63},
    {BlackShort, BlackLong, 6, 3, 5, 2, 0, 1, 7},
};

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool reportBadFen(const std::string& text) {
    std::string line = "Invalid fen " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return false;
}

// Leading decimal integer of a field, clamped to a range no later arithmetic can overflow.
// Reads a decimal number from the start of a FEN field (the field ends at a space or at the
// end of the text, where strtol stops by itself); huge values are clamped.
long readNumber(const char* field) {
    long v = std::strtol(field, nullptr, 10);
    if (v > 100000000L) v = 100000000L;
    if (v < -100000000L) v = -100000000L;
    return v;
}

Piece pieceFromLetter(char ch) {
    switch (ch) {
    case 'P': return WhitePawn;
    case 'N': return WhiteKnight;
    case 'B': return WhiteBishop;
    case 'R': return WhiteRook;
    case 'Q': return WhiteQueen;
    case 'K': return WhiteKing;
    case 'p': return BlackPawn;
    case 'n': return BlackKnight;
    case 'b': return BlackBishop;
    case 'r': return BlackRook;
    case 'q': return BlackQueen;
    case 'k': return BlackKing;
    default: return NoPiece;
    }
}

int excess(int count, int usual) { return count > usual ? count - usual : 0; }

// The attack test proper, kept inline so that the legality test of makeMove pays no call.
inline bool attackedBy(const Position& pos, int s, Color c) {
    const Bitboard* bb = pos.pieceBB;
    if (PawnAttacks[s][c ^ 1] & bb[Pawn | c]) return true;
    if (KnightAttacks[s] & bb[Knight | c]) return true;
    if (KingAttacks[s] & bb[King | c]) return true;
    const Bitboard occ = pos.occupancy();
    Bitboard b = (bb[Bishop | c] | bb[Queen | c]) & BishopEmpty[s];
    while (b) {
        if (!(Between[s][popSquare(b)] & occ)) return true;
    }
    b = (bb[Rook | c] | bb[Queen | c]) & RookEmpty[s];
    while (b) {
        if (!(Between[s][popSquare(b)] & occ)) return true;
    }
    return false;
}

}  // namespace

void PawnTableRelease::operator()(PawnEntry* table) const {
    releasePages(table, sizeof(PawnEntry) * PAWN_TABLE_SIZE);
}

// The fresh pages are zero, so every key is 0 (empty) without a write; memory that cannot be
// had is reported as `new` reports it.
Position::Position()
    : pawnTable(static_cast<PawnEntry*>(allocatePages(sizeof(PawnEntry) * PAWN_TABLE_SIZE))) {
    if (!pawnTable) throw std::bad_alloc();
    clear();
}

void Position::clear() {
    std::memset(pieceBB, 0, sizeof pieceBB);
    std::memset(colorBB, 0, sizeof colorBB);
    std::memset(board, 0, sizeof board);
    std::memset(pieceCount, 0, sizeof pieceCount);
    castling = 0;
    ep = NoSquare;
    fifty = 0;
    hash = 0;
    king[White] = king[Black] = NoSquare;
    material[White] = material[Black] = 0;
    pawnHash = 1;
    ply = 0;
    psqMid = psqEnd = 0;
    side = White;
    undoCount = 0;
}

void Position::clearPawnTable() {
    for (int i = 0; i < PAWN_TABLE_SIZE; i++) pawnTable[i].entryKey = 0;
}

void Position::addPiece(int s, Piece p) {
    pieceBB[p] ^= SquareBB[s];
    colorBB[p & 1] ^= SquareBB[s];
    board[s] = p;
    hash ^= PieceKey[s][p];
    pawnHash ^= PawnKey[s][p];
    material[p & 1] += PhaseWeight[p];
    pieceCount[p]++;
    psqMid += PieceSquare[p][s].mid;
    psqEnd += PieceSquare[p][s].end;
}

void Position::removePiece(int s) {
    Piece p = board[s];
    pieceBB[p] ^= SquareBB[s];
    colorBB[p & 1] ^= SquareBB[s];
    board[s] = NoPiece;
    hash ^= PieceKey[s][p];
    pawnHash ^= PawnKey[s][p];
    material[p & 1] -= PhaseWeight[p];
    pieceCount[p]--;
    psqMid -= PieceSquare[p][s].mid;
    psqEnd -= PieceSquare[p][s].end;
}

uint64_t Position::key() const {
    return hash ^ SideKey[side] ^ EpKey[ep] ^ CastleKey[castling];
}

bool Position::isAttacked(int s, Color c) const { return attackedBy(*this, s, c); }

bool Position::canCastle(Color c, int wing) const {
    const CastleSquareSet& cs = CastleSquares[c];
    // The cheap tests first: the right, then the empty squares, then check and attacks.
    if (!(castling & (wing == 0 ? cs.shortFlag : cs.longFlag))) return false;
    const Bitboard occ = occupancy();
    const Color enemy = c ^ 1;
    if (wing == 0) {
        if (occ & (SquareBB[cs.rookShort] | SquareBB[cs.kingShort])) return false;
        if (inCheck()) return false;
        return !isAttacked(cs.rookShort, enemy) && !isAttacked(cs.kingShort, enemy);
    }
    if (occ & (SquareBB[cs.rookLong] | SquareBB[cs.kingLong] | SquareBB[cs.knightLong]))
        return false;
    if (inCheck()) return false;
    return !isAttacked(cs.rookLong, enemy) && !isAttacked(cs.kingLong, enemy);
}

bool Position::makeMove(Move m) {
    const Color c = side;
    const int from = moveFrom(m), to = moveTo(m);
    const Piece piece = movePiece(m), captured = moveCaptured(m);

    UndoRecord& u = undo[undoCount++];
    u.castling = castling;
    u.ep = ep;
    u.fifty = fifty;
    u.key = key();
    u.move = m;

    fifty++;
    if (__builtin_expect(captured != 0, 0)) {
        fifty = 0;
        int at = to;
        if (to == ep) at = c == White ? to + 8 : to - 8;
        removePiece(at);
    }

    const Bitboard fromTo = SquareBB[from] | SquareBB[to];
    pieceBB[piece] ^= fromTo;
    colorBB[c] ^= fromTo;
    board[from] = NoPiece;
    board[to] = piece;
    hash ^= PieceKey[from][piece] ^ PieceKey[to][piece];
    pawnHash ^= PawnKey[from][piece] ^ PawnKey[to][piece];
    psqMid += PieceSquare[piece][to].mid - PieceSquare[piece][from].mid;
    psqEnd += PieceSquare[piece][to].end - PieceSquare[piece][from].end;

    ep = NoSquare;
    if (piece <= BlackPawn) {
        fifty = 0;
        if ((to ^ from) == 16) {  // a double push: squares 16 apart differ in bit 4 only
            ep = Square((from + to) >> 1);
        } else if (Piece promotion = movePromotion(m)) {
            removePiece(to);
            addPiece(to, promotion);
        }
    } else if (piece >= WhiteKing) {
        king[c] = Square(to);
        const CastleSquareSet& cs = CastleSquares[c];
        if (m == CastleMoves[c][0]) {
            removePiece(cs.rookFromShort);
            addPiece(cs.rookShort, Rook | c);
        } else if (m == CastleMoves[c][1]) {
            removePiece(cs.rookFromLong);
            addPiece(cs.rookLong, Rook | c);
        }
    }

    castling &= CastleMask[to] & CastleMask[from];
    ply++;
    side = c ^ 1;

    if (__builtin_expect(attackedBy(*this, king[c], c ^ 1), 0)) {
        unmakeMove();
        return false;
    }
    return true;
}

void Position::unmakeMove() {
    if (undoCount == 0) return;
    const UndoRecord& u = undo[undoCount - 1];
    if (__builtin_expect(u.move == NoMove, 0)) {  // a pass on top of the stack: take it back as such
        unmakeNull();
        return;
    }
    undoCount--;
    castling = u.castling;
    ep = u.ep;
    fifty = u.fifty;
    const Move m = u.move;
    const Color c = side ^ 1;
    const int from = moveFrom(m), to = moveTo(m);
    const Piece piece = movePiece(m), captured = moveCaptured(m);

    if (isPromotion(m)) {
        removePiece(to);
        addPiece(from, piece);
    } else {
        const Bitboard fromTo = SquareBB[from] | SquareBB[to];
        pieceBB[piece] ^= fromTo;
        colorBB[c] ^= fromTo;
        board[to] = NoPiece;
        board[from] = piece;
        hash ^= PieceKey[from][piece] ^ PieceKey[to][piece];
        pawnHash ^= PawnKey[from][piece] ^ PawnKey[to][piece];
        psqMid += PieceSquare[piece][from].mid - PieceSquare[piece][to].mid;
        psqEnd += PieceSquare[piece][from].end - PieceSquare[piece][to].end;
    }
    if (captured) {
        int at = to;
        if (to == ep) at = c == White ? to + 8 : to - 8;
        addPiece(at, captured);
    }
    if (piece >= WhiteKing) {
        king[c] = Square(from);
        const CastleSquareSet& cs = CastleSquares[c];
        if (m == CastleMoves[c][0]) {
            removePiece(cs.rookShort);
            addPiece(cs.rookFromShort, Rook | c);
        } else if (m == CastleMoves[c][1]) {
            removePiece(cs.rookLong);
            addPiece(cs.rookFromLong, Rook | c);
        }
    }
    ply--;
    side = c;
}

void Position::makeNull() {
    UndoRecord& u = undo[undoCount++];
    u.castling = castling;
    u.ep = ep;
    u.fifty = fifty;
    u.key = key();
    u.move = NoMove;
    ep = NoSquare;
    ply++;
    side ^= 1;
}

void Position::unmakeNull() {
    if (undoCount == 0) return;
    const UndoRecord& u = undo[--undoCount];
    castling = u.castling;
    ep = u.ep;
    fifty = u.fifty;
    ply--;
    side ^= 1;
}

int Position::repetitions() const {
    const uint64_t current = key();
    int count = 1;
    for (int i = undoCount - 1; i >= 0; i--) {
        const UndoRecord& u = undo[i];
        if (u.key == current) count++;
        if (u.move == NoMove || isCapture(u.move) || movePiece(u.move) <= BlackPawn) break;
    }
    return count;
}

void Position::trimHistory(int keep) {
    if (keep < 0) keep = 0;
    if (keep >= undoCount) return;
    std::memmove(undo, undo + (undoCount - keep), sizeof(UndoRecord) * size_t(keep));
    undoCount = keep;
}

void Position::setStart() { setFen(StartFen); }

bool Position::setFen(const std::string& text) {
    if (text.size() < 5) return reportBadFen(text);
    clear();

    // Split into fields without allocating: the tuner sets up every position from its text.
    constexpr int MaxFields = 6;
    std::string_view fields[MaxFields];
    size_t fieldCount = 0;
    const std::string_view all(text);
    for (size_t i = 0; i < all.size() && fieldCount < MaxFields;) {
        if (all[i] == ' ') {
            i++;
            continue;
        }
        size_t j = all.find(' ', i);
        if (j == std::string_view::npos) j = all.size();
        fields[fieldCount++] = all.substr(i, j - i);
        i = j;
    }
    if (fieldCount == 0) return reportBadFen(text);

    // Placement, from a8 along each row towards h1.
    int s = 0;
    for (char ch : fields[0]) {
        if (ch >= '1' && ch <= '8') {
            s += ch - '0';
            if (s > 64) s = 64 + 8;  // stays off the board; any further piece is an error
        } else if (ch == '/') {
            if (s & 7) s = (s | 7) + 1;
        } else {
            Piece p = pieceFromLetter(ch);
            if (p == NoPiece || s >= 64) return reportBadFen(text);
            addPiece(s, p);
            if (pieceKind(p) == King) king[pieceColor(p)] = Square(s);
            s++;
        }
    }

    if (fieldCount > 1) {
        if (fields[1] == "w") side = White;
        else if (fields[1] == "b") side = Black;
        else return reportBadFen(text);
    }

    if (fieldCount > 2) {
        for (char ch : fields[2]) {
            switch (ch) {
            case '-': break;
            case 'K':
                if (board[60] == WhiteKing && board[63] == WhiteRook) castling |= WhiteShort;
                break;
            case 'Q':
                if (board[60] == WhiteKing && board[56] == WhiteRook) castling |= WhiteLong;
                break;
            case 'k':
                if (board[4] == BlackKing && board[7] == BlackRook) castling |= BlackShort;
                break;
            case 'q':
                if (board[4] == BlackKing && board[0] == BlackRook) castling |= BlackLong;
                break;
            default: return reportBadFen(text);
            }
        }
    }

    if (fieldCount > 3 && fields[3] != "-") {
        std::string_view f = fields[3];
        if (f.size() < 2 || f[0] < 'a' || f[0] > 'h' || f[1] < '1' || f[1] > '8')
            return reportBadFen(text);
        ep = Square(8 * ('8' - f[1]) + (f[0] - 'a'));
    }

    if (fieldCount > 4) {
        long v = readNumber(fields[4].data());
        fifty = int32_t(v < 0 ? 0 : v);
    }
    if (fieldCount > 5) {
        long v = 2 * readNumber(fields[5].data()) + side - 2;
        ply = int32_t(v < 0 ? 0 : v);
    }

    if (pieceCount[WhiteKing] != 1 || pieceCount[BlackKing] != 1) return reportBadFen(text);
    if (ep != NoSquare && squareRow(ep) != (side == White ? 2 : 5)) return reportBadFen(text);
    if ((pieceBB[WhitePawn] | pieceBB[BlackPawn]) & 0xFF000000000000FFULL)
        return reportBadFen(text);

    // Material that no game can reach: pieces beyond the usual set must have come from
    // promotions, one pawn each. This also bounds the number of moves a position can have.
    for (Color c = White; c <= Black; c++) {
        int pawns = pieceCount[Pawn | c];
        int promoted = excess(pieceCount[Knight | c], 2) + excess(pieceCount[Bishop | c], 2) +
                       excess(pieceCount[Rook | c], 2) + excess(pieceCount[Queen | c], 1);
        if (popCount(colorBB[c]) > 16 || pawns > 8 || promoted > 8 - pawns)
            return reportBadFen(text);
    }

    // The side that just moved cannot have left its king in check.
    if (isAttacked(king[side ^ 1], side)) return reportBadFen(text);

    // An en-passant square is kept only when the pawn that passed over it stands in front of
    // it and the square itself is empty; otherwise the capture would remove a piece that is
    // not there.
    if (ep != NoSquare) {
        int pawnAt = side == White ? ep + 8 : ep - 8;
        if (board[ep] != NoPiece || board[pawnAt] != (Pawn | (side ^ 1))) ep = NoSquare;
    }
    return true;
}

__attribute__((flatten)) uint64_t countLegalMoves(Position& pos, const MoveList& list) {
    uint64_t legal = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!pos.makeMove(list[i])) continue;
        pos.unmakeMove();
        legal++;
    }
    return legal;
}
