#include "board/position.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/keys.h"
#include "board/pages.h"
#include "board/perft.h"
#include "board/piece_square.h"

const int PhaseWeight[14] = {0, 0, 0, 0, 3, 3, 3, 3, 5, 5, 10, 10, 0, 0};

// Moving from or to a square ANDs the castling rights with its entry: the king squares take
// both rights of their colour, the corners the right of their rook.
const uint8_t CastleMask[64] = {
    0xDF, 0xFF, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFE,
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

// Own castling-right flags of a colour: 3 for White, 48 for Black.
constexpr uint8_t rightsOf(Color c) { return uint8_t(3 << (4 * c)); }
constexpr uint8_t rightFlag(Color c, int wing) { return uint8_t(1 << (wing + 4 * c)); }

// Where king and rook end, whatever the start: g1/f1 short, c1/d1 long (rank 8 for Black).
constexpr int kingTarget(Color c, int wing) {
    return (c == White ? 56 : 0) + (wing == ShortWing ? 6 : 2);
}
constexpr int rookTarget(Color c, int wing) {
    return (c == White ? 56 : 0) + (wing == ShortWing ? 5 : 3);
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

// Corner rooks and the king on e1/e8.
const CastlingGeometry& standardCastling() {
    static const CastlingGeometry geometry = [] {
        CastlingGeometry g;
        std::memcpy(g.mask, CastleMask, sizeof g.mask);
        for (Color c = White; c <= Black; c++) {
            const CastleSquareSet& cs = CastleSquares[c];
            const auto bb = [](int s) { return Bitboard(0x8000000000000000ULL) >> s; };
            g.move[c][ShortWing] = CastleMoves[c][ShortWing];
            g.move[c][LongWing] = CastleMoves[c][LongWing];
            g.rook[c][ShortWing] = cs.rookFromShort;
            g.rook[c][LongWing] = cs.rookFromLong;
            g.empty[c][ShortWing] = bb(cs.rookShort) | bb(cs.kingShort);
            g.empty[c][LongWing] = bb(cs.rookLong) | bb(cs.kingLong) | bb(cs.knightLong);
            g.safe[c][ShortWing] = bb(cs.rookShort) | bb(cs.kingShort);
            g.safe[c][LongWing] = bb(cs.rookLong) | bb(cs.kingLong);
        }
        return g;
    }();
    return geometry;
}

// A piece steps from one square to another, with its keys and piece-square sums; neither a
// capture nor a promotion is part of it.
inline void shiftPiece(Position& pos, int from, int to, Piece piece, Color c) {
    const Bitboard fromTo = SquareBB[from] | SquareBB[to];
    pos.pieceBB[piece] ^= fromTo;
    pos.colorBB[c] ^= fromTo;
    pos.board[from] = NoPiece;
    pos.board[to] = piece;
    pos.hash ^= PieceKey[from][piece] ^ PieceKey[to][piece];
    pos.pawnHash ^= PawnKey[from][piece] ^ PawnKey[to][piece];
    pos.psqMid += PieceSquare[piece][to].mid - PieceSquare[piece][from].mid;
    pos.psqEnd += PieceSquare[piece][to].end - PieceSquare[piece][from].end;
}

// Chess960 castling, written as the king taking its own rook: the king goes to g1/c1 and
// the rook to f1/d1 (rank 8 for Black) from wherever they stand. Either may stay where it is,
// or they may swap squares, so both leave the board before either comes back.
bool castleChess960(Position& pos, Color c, int kingFrom, int rookFrom) {
    const int wing = rookFrom < kingFrom ? LongWing : ShortWing;
    pos.removePiece(kingFrom);
    pos.removePiece(rookFrom);
    pos.addPiece(kingTarget(c, wing), King | c);
    pos.addPiece(rookTarget(c, wing), Rook | c);
    pos.king[c] = Square(kingTarget(c, wing));
    pos.ep = NoSquare;
    pos.castling &= pos.castle.mask[kingFrom];
    pos.ply++;
    pos.side = c ^ 1;
    // The final test also catches an attack on the king's square that the rook used to block.
    if (attackedBy(pos, pos.king[c], c ^ 1)) {
        pos.unmakeMove();
        return false;
    }
    return true;
}

// Takes castling back once the game state of the undo record is restored.
void uncastleChess960(Position& pos, Color c, int kingFrom, int rookFrom) {
    const int wing = rookFrom < kingFrom ? LongWing : ShortWing;
    pos.removePiece(kingTarget(c, wing));
    pos.removePiece(rookTarget(c, wing));
    pos.addPiece(kingFrom, King | c);
    pos.addPiece(rookFrom, Rook | c);
    pos.king[c] = Square(kingFrom);
    pos.ply--;
    pos.side = c;
}

// The castling field in Chess960: a file letter names the castling rook (upper case for
// White), K and Q the outermost rook on that side of the king. A right must have its king on
// the first rank and its rook on the first rank on that side; one rook per wing.
bool readChess960Castling(Position& pos, std::string_view field) {
    for (char ch : field) {
        if (ch == '-') continue;
        const Color c = ch >= 'a' ? Black : White;
        const char letter = char(c == Black ? ch : ch - 'A' + 'a');
        const int row = c == White ? 56 : 0;
        const int kingAt = pos.king[c];
        if (kingAt == NoSquare || (kingAt & 56) != row) return false;
        const int kingFile = squareColumn(kingAt);
        const Piece rook = Rook | c;
        int rookAt = NoSquare;
        if (letter == 'k') {
            for (int f = 7; f > kingFile && rookAt == NoSquare; f--)
                if (pos.board[row + f] == rook) rookAt = row + f;
        } else if (letter == 'q') {
            for (int f = 0; f < kingFile && rookAt == NoSquare; f++)
                if (pos.board[row + f] == rook) rookAt = row + f;
        } else if (letter >= 'a' && letter <= 'h') {
            const int f = letter - 'a';
            if (f != kingFile && pos.board[row + f] == rook) rookAt = row + f;
        } else {
            return false;
        }
        if (rookAt == NoSquare) return false;
        const int wing = squareColumn(rookAt) > kingFile ? ShortWing : LongWing;
        const uint8_t flag = rightFlag(c, wing);
        if ((pos.castling & flag) && pos.castle.rook[c][wing] != rookAt) return false;
        pos.castling |= flag;
        pos.castle.rook[c][wing] = Square(rookAt);
    }
    // The squares each right needs, and the rights each move takes away.
    std::memset(pos.castle.mask, 0xFF, sizeof pos.castle.mask);
    for (Color c = White; c <= Black; c++) {
        for (int wing = ShortWing; wing <= LongWing; wing++) {
            if (!(pos.castling & rightFlag(c, wing))) continue;
            const int k = pos.king[c], r = pos.castle.rook[c][wing];
            const int kTo = kingTarget(c, wing), rTo = rookTarget(c, wing);
            const Bitboard kingPath = Between[k][kTo] | SquareBB[kTo];
            const Bitboard rookPath = Between[r][rTo] | SquareBB[rTo];
            pos.castle.move[c][wing] = encodeMove(k, r, 0, 0, King | c);
            pos.castle.empty[c][wing] = (kingPath | rookPath) & ~(SquareBB[k] | SquareBB[r]);
            pos.castle.safe[c][wing] = kingPath & ~SquareBB[k];
            pos.castle.mask[k] &= uint8_t(~rightsOf(c));
            pos.castle.mask[r] &= uint8_t(~rightFlag(c, wing));
        }
    }
    return true;
}

}  // namespace

void PawnTableRelease::operator()(PawnEntry* table) const {
    releaseHugePages(table, sizeof(PawnEntry) * PAWN_TABLE_SIZE);
}

// The fresh pages are zero, so every key is 0 (empty) without a write; memory that cannot be
// had is reported as `new` reports it. The table is 11 MB read at random, too much for the
// address translation cache in small pages: huge pages where the system has them.
Position::Position()
    : chess960(false), castle(standardCastling()),
      pawnTable(static_cast<PawnEntry*>(allocateHugePages(sizeof(PawnEntry) * PAWN_TABLE_SIZE))) {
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

    // Only Chess960 rules change the castling geometry; back to the standard one.
    if (chess960) {
        chess960 = false;
        castle = standardCastling();
    }
}

void Position::clearPawnTable() {
    for (int i = 0; i < PAWN_TABLE_SIZE; i++)
        pawnTable[i].entryKey = 0;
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

uint64_t Position::key() const { return hash ^ SideKey[side] ^ EpKey[ep] ^ CastleKey[castling]; }

bool Position::isAttacked(int s, Color c) const { return attackedBy(*this, s, c); }

// Castling is legal when the right is still there, every square between king and rook and
// every square either lands on is empty (the two themselves excepted), the king is not in
// check, and no square the king crosses or lands on is attacked. The rook's squares may be
// attacked.
bool Position::canCastle(Color c, int wing) const {
    // The cheap tests first: the right, then the empty squares, then check and attacks.
    if (!(castling & rightFlag(c, wing))) return false;
    if (occupancy() & castle.empty[c][wing]) return false;
    if (inCheck()) return false;
    const Color enemy = c ^ 1;
    if (__builtin_expect(chess960, 0)) {
        for (Bitboard b = castle.safe[c][wing]; b;)
            if (isAttacked(popSquare(b), enemy)) return false;
        return true;
    }
    const CastleSquareSet& cs = CastleSquares[c];
    if (wing == ShortWing)
        return !isAttacked(cs.rookShort, enemy) && !isAttacked(cs.kingShort, enemy);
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

    ep = NoSquare;
    if (piece >= WhiteKing) {
        // Only Chess960 castling puts the king on a square of its own rook.
        if (board[to] == (Rook | c)) return castleChess960(*this, c, from, to);
        shiftPiece(*this, from, to, piece, c);
        king[c] = Square(to);
        const CastleSquareSet& cs = CastleSquares[c];
        if (m == CastleMoves[c][0]) {
            removePiece(cs.rookFromShort);
            addPiece(cs.rookShort, Rook | c);
        } else if (m == CastleMoves[c][1]) {
            removePiece(cs.rookFromLong);
            addPiece(cs.rookLong, Rook | c);
        }
    } else {
        shiftPiece(*this, from, to, piece, c);
        if (piece <= BlackPawn) {
            fifty = 0;
            if ((to ^ from) == 16) {  // a double push: squares 16 apart differ in bit 4 only
                ep = Square((from + to) >> 1);
            } else if (Piece promotion = movePromotion(m)) {
                removePiece(to);
                addPiece(to, promotion);
            }
        }
    }

    castling &= castle.mask[to] & castle.mask[from];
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
    if (__builtin_expect(u.move == NoMove,
                         0)) {  // a pass on top of the stack: take it back as such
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

    if (piece >= WhiteKing) {
        // A king that went to the square of a rook whose right was still alive castled in
        // Chess960 form: that rook stood there, so no other king move can end on it.
        if (castling & rightsOf(c) & ~castle.mask[to]) {
            uncastleChess960(*this, c, from, to);
            return;
        }
        shiftPiece(*this, to, from, piece, c);
        if (captured) addPiece(to, captured);
        king[c] = Square(from);
        const CastleSquareSet& cs = CastleSquares[c];
        if (m == CastleMoves[c][0]) {
            removePiece(cs.rookShort);
            addPiece(cs.rookFromShort, Rook | c);
        } else if (m == CastleMoves[c][1]) {
            removePiece(cs.rookLong);
            addPiece(cs.rookFromLong, Rook | c);
        }
    } else {
        if (isPromotion(m)) {
            removePiece(to);
            addPiece(from, piece);
        } else {
            shiftPiece(*this, to, from, piece, c);
        }
        if (captured) {
            int at = to;
            if (to == ep) at = c == White ? to + 8 : to - 8;
            addPiece(at, captured);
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

const char* fenErrorText(FenError error) {
    switch (error) {
    case FenError::None: return "accepted";
    case FenError::Empty: return "too short or empty";
    case FenError::Placement: return "bad piece placement";
    case FenError::SideToMove: return "bad side to move";
    case FenError::Castling: return "bad castling field";
    case FenError::EnPassant: return "bad en-passant square";
    case FenError::Kings: return "not one king a side";
    case FenError::PawnOnEdge: return "pawn on the first or last rank";
    case FenError::Material: return "material no game can reach";
    case FenError::OpponentInCheck: return "the side not to move is in check";
    }
    return "";
}

void Position::setStart(bool chess960Rules) { setFen(StartFen, chess960Rules); }

FenResult Position::setFen(const std::string& text, bool chess960Rules) {
    if (text.size() < 5) return {FenError::Empty};
    clear();
    chess960 = chess960Rules;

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
    if (fieldCount == 0) return {FenError::Empty};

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
            if (p == NoPiece || s >= 64) return {FenError::Placement};
            addPiece(s, p);
            if (pieceKind(p) == King) king[pieceColor(p)] = Square(s);
            s++;
        }
    }

    if (fieldCount > 1) {
        if (fields[1] == "w")
            side = White;
        else if (fields[1] == "b")
            side = Black;
        else
            return {FenError::SideToMove};
    }

    if (chess960) {
        const std::string_view field = fieldCount > 2 ? fields[2] : std::string_view();
        if (!readChess960Castling(*this, field)) return {FenError::Castling};
    } else if (fieldCount > 2) {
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
            default: return {FenError::Castling};
            }
        }
    }

    if (fieldCount > 3 && fields[3] != "-") {
        std::string_view f = fields[3];
        if (f.size() < 2 || f[0] < 'a' || f[0] > 'h' || f[1] < '1' || f[1] > '8')
            return {FenError::EnPassant};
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

    if (pieceCount[WhiteKing] != 1 || pieceCount[BlackKing] != 1) return {FenError::Kings};
    if (ep != NoSquare && squareRow(ep) != (side == White ? 2 : 5)) return {FenError::EnPassant};
    if ((pieceBB[WhitePawn] | pieceBB[BlackPawn]) & 0xFF000000000000FFULL)
        return {FenError::PawnOnEdge};

    // Material that no game can reach: pieces beyond the usual set must have come from
    // promotions, one pawn each. This also bounds the number of moves a position can have.
    for (Color c = White; c <= Black; c++) {
        int pawns = pieceCount[Pawn | c];
        int promoted = excess(pieceCount[Knight | c], 2) + excess(pieceCount[Bishop | c], 2) +
                       excess(pieceCount[Rook | c], 2) + excess(pieceCount[Queen | c], 1);
        if (popCount(colorBB[c]) > 16 || pawns > 8 || promoted > 8 - pawns)
            return {FenError::Material};
    }

    // The side that just moved cannot have left its king in check.
    if (isAttacked(king[side ^ 1], side)) return {FenError::OpponentInCheck};

    // An en-passant square is kept only when the pawn that passed over it stands in front of
    // it and the square itself is empty; otherwise the capture would remove a piece that is
    // not there.
    if (ep != NoSquare) {
        int pawnAt = side == White ? ep + 8 : ep - 8;
        if (board[ep] != NoPiece || board[pawnAt] != (Pawn | (side ^ 1))) ep = NoSquare;
    }
    return {FenError::None};
}

namespace {

// Whether colour c attacks square s when the board's occupancy is `occ` (a king that steps
// away no longer blocks the line behind it).
inline bool attackedThrough(const Position& pos, int s, Color c, Bitboard occ) {
    const Bitboard* bb = pos.pieceBB;
    return (PawnAttacks[s][c ^ 1] & bb[Pawn | c]) || (KnightAttacks[s] & bb[Knight | c]) ||
           (KingAttacks[s] & bb[King | c]) ||
           (bishopAttacks(s, occ) & (bb[Bishop | c] | bb[Queen | c])) ||
           (rookAttacks(s, occ) & (bb[Rook | c] | bb[Queen | c]));
}

// Whether three squares lie on one line, in any order.
inline bool aligned(int a, int b, int c) {
    return (Between[a][c] & SquareBB[b]) || (Between[a][b] & SquareBB[c]) ||
           (Between[b][c] & SquareBB[a]);
}

}  // namespace

// Legality from the pins and checks of the position, without playing the moves: a king move
// is legal when its target is not attacked with the king gone from its square; any other
// move when it leaves no check (single check: it takes the checker or blocks; double check:
// never) and a pinned piece stays on its line. Castling and en passant, where more than two
// squares change, are played and taken back.
uint64_t countLegalMoves(Position& pos, const MoveList& list) {
    const Color c = pos.side, enemy = c ^ 1;
    const int k = pos.king[c];
    const Bitboard* bb = pos.pieceBB;
    const Bitboard own = pos.colorBB[c], occ = pos.occupancy();
    const Bitboard diagonal = bb[Bishop | enemy] | bb[Queen | enemy];
    const Bitboard straight = bb[Rook | enemy] | bb[Queen | enemy];

    const Bitboard checkers = (PawnAttacks[k][c] & bb[Pawn | enemy]) |
                              (KnightAttacks[k] & bb[Knight | enemy]) |
                              (bishopAttacks(k, occ) & diagonal) | (rookAttacks(k, occ) & straight);
    // Squares a move other than the king's must reach: anywhere, or the checker and the
    // squares between it and the king, or (double check) none.
    Bitboard target = ~Bitboard(0);
    if (checkers) {
        const int checker = lsbSquare(checkers);
        target = (checkers & (checkers - 1)) ? 0 : checkers | Between[k][checker];
    }
    Bitboard pinned = 0;
    for (Bitboard b = (BishopEmpty[k] & diagonal) | (RookEmpty[k] & straight); b;) {
        const Bitboard between = Between[k][popSquare(b)] & occ;
        if (between && !(between & (between - 1)) && (between & own)) pinned |= between;
    }

    uint64_t legal = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        const Move m = list[i];
        const int from = moveFrom(m), to = moveTo(m);
        const Piece piece = movePiece(m);
        const bool castles =
            piece >= WhiteKing && (m == CastleMoves[c][ShortWing] ||
                                   m == CastleMoves[c][LongWing] || pos.board[to] == (Rook | c));
        if (castles || (to == pos.ep && piece <= BlackPawn && isCapture(m))) {
            if (pos.makeMove(m)) {
                pos.unmakeMove();
                legal++;
            }
        } else if (piece >= WhiteKing) {
            legal += !attackedThrough(pos, to, enemy, occ ^ SquareBB[from]);
        } else {
            legal +=
                (target & SquareBB[to]) && (!(pinned & SquareBB[from]) || aligned(k, from, to));
        }
    }
    return legal;
}
