// Moves as text: coordinate notation both ways, and standard algebraic notation (SAN), with
// just enough of the from-square to tell apart two pieces of a kind that reach one square.
#include "board/notation.h"

#include "board/movegen.h"

namespace {

void appendSquare(std::string& out, int s) {
    out += char('a' + squareColumn(s));
    out += char('8' - squareRow(s));
}

// Letter of a piece kind by code: pieces 4..13 map to N, B, R, Q, K in colour pairs.
char pieceLetter(Piece p) {
    switch (pieceKind(p)) {
    case Knight: return 'N';
    case Bishop: return 'B';
    case Rook: return 'R';
    case Queen: return 'Q';
    case King: return 'K';
    default: return 0;
    }
}

}  // namespace

std::string positionToFen(const Position& pos) {
    static const char Letters[] = "  PpNnBbRrQqKk";
    std::string fen;
    fen.reserve(90);
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int column = 0; column < 8; ++column) {
            const Piece p = pos.board[row * 8 + column];
            if (p == NoPiece) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += Letters[p];
        }
        if (empty) fen += char('0' + empty);
        if (row < 7) fen += '/';
    }
    fen += pos.side == White ? " w " : " b ";

    const size_t castlingStart = fen.size();
    const uint8_t rights[2][2] = {{WhiteShort, WhiteLong}, {BlackShort, BlackLong}};
    for (Color c = White; c <= Black; c++)
        for (int wing = ShortWing; wing <= LongWing; ++wing) {
            if (!(pos.castling & rights[c][wing])) continue;
            const char letter = pos.chess960 ? char('a' + squareColumn(pos.castle.rook[c][wing]))
                                             : (wing == ShortWing ? 'k' : 'q');
            fen += c == White ? char(letter - 'a' + 'A') : letter;
        }
    if (fen.size() == castlingStart) fen += '-';

    fen += ' ';
    if (pos.ep == NoSquare)
        fen += '-';
    else
        appendSquare(fen, pos.ep);
    fen += ' ' + std::to_string(pos.fifty) + ' ' + std::to_string((pos.ply - pos.side) / 2 + 1);
    return fen;
}

std::string moveToUci(Move m) {
    std::string out;
    out.reserve(5);
    appendSquare(out, moveFrom(m));
    appendSquare(out, moveTo(m));
    const Piece promotion = movePromotion(m);
    if (promotion >= 4 && promotion <= 11) out += char(pieceLetter(promotion) - 'A' + 'a');
    return out;
}

std::string moveToSan(Move m, Position& pos, const MoveList& list) {
    if (m == WhiteShortCastle || m == BlackShortCastle) return "O-O";
    if (m == WhiteLongCastle || m == BlackLongCastle) return "O-O-O";
    // Chess960 castling is the king taking its own rook; the rook's side names the wing.
    const Piece mover = movePiece(m);
    if (pieceKind(mover) == King && pos.board[moveTo(m)] == (Rook | pieceColor(mover)))
        return moveTo(m) > moveFrom(m) ? "O-O" : "O-O-O";

    const int from = moveFrom(m), to = moveTo(m);
    const Piece piece = movePiece(m);
    // A pawn capture always names the pawn's file (exd5); a pawn push needs nothing.
    std::string disambiguation;
    if (pieceKind(piece) == Pawn && isCapture(m)) disambiguation = char('a' + squareColumn(from));

    // Disambiguation counts only the other pieces of the same kind that reach the square by a
    // legal move (a pinned one does not count). The file is named when it tells them apart
    // (Nbd2), else the rank (R1e2), else the whole square (Qh4e1).
    bool ambiguous = false, fileUnique = true, rankUnique = true;
    for (uint64_t i = 0; i < list.count; i++) {
        const Move t = list[i];
        if (movePiece(t) != piece || moveTo(t) != to || moveFrom(t) == from) continue;
        if (!pos.makeMove(t)) continue;
        pos.unmakeMove();
        ambiguous = true;
        if (squareColumn(moveFrom(t)) == squareColumn(from)) fileUnique = false;
        if (squareRow(moveFrom(t)) == squareRow(from)) rankUnique = false;
    }
    if (ambiguous) {
        disambiguation.clear();
        if (fileUnique) {
            disambiguation = char('a' + squareColumn(from));
        } else if (rankUnique) {
            disambiguation = char('8' - squareRow(from));
        } else {
            appendSquare(disambiguation, from);
        }
    }

    std::string out;
    if (char letter = pieceLetter(piece)) out += letter;
    out += disambiguation;
    if (isCapture(m)) out += 'x';
    appendSquare(out, to);
    const Piece promotion = movePromotion(m);
    if (promotion >= 4 && promotion <= 11) {
        out += '=';
        out += pieceLetter(promotion);
    }
    return out;
}

// Coordinate text is tried against every legal move first, then SAN; check and annotation
// marks at the end are ignored.
Move parseMove(const std::string& text, Position& pos) {
    std::string s = text;
    while (s.size() >= 3 && std::string("+#?!").find(s.back()) != std::string::npos)
        s.pop_back();

    MoveList list;
    generateAll(pos, list);
    Move found = NoMove;
    for (uint64_t i = 0; i < list.count && !found; i++) {
        const Move m = list[i];
        if (moveToUci(m) == s && pos.makeMove(m)) found = m;
    }
    for (uint64_t i = 0; i < list.count && !found; i++) {
        const Move m = list[i];
        if (moveToSan(m, pos, list) == s && pos.makeMove(m)) found = m;
    }
    if (found) pos.unmakeMove();
    return found;
}
