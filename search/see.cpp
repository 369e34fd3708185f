// Static exchange evaluation over the attack tables, with x-rays through the shrinking
// occupancy.
#include "search/see.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"
#include "search/core.h"

namespace {

Bitboard attackersOf(const Position& pos, int square, Color side, Bitboard occupancy) {
    const Bitboard queens = pos.pieces(Queen, side);
    Bitboard attackers = (PawnAttacks[square][side ^ 1] & pos.pieces(Pawn, side)) |
                         (KnightAttacks[square] & pos.pieces(Knight, side)) |
                         (KingAttacks[square] & pos.pieces(King, side)) |
                         (bishopAttacks(square, occupancy) & (pos.pieces(Bishop, side) | queens)) |
                         (rookAttacks(square, occupancy) & (pos.pieces(Rook, side) | queens));
    return attackers & occupancy;
}

}  // namespace

int staticExchange(const Position& pos, int square, Color side, int value, int target,
                   Bitboard occupancy) {
    Bitboard attackers = attackersOf(pos, square, side, occupancy);
    if (!attackers) return value;

    // The least valuable attacker; the first one found wins among equals.
    int best = 20001;
    int from = NoSquare;
    while (attackers) {
        const int s = popSquare(attackers);
        const int v = PieceValue[pos.board[s]];
        if (v < best) {
            best = v;
            from = s;
        }
    }
    return std::max(value, -staticExchange(pos, square, side ^ 1, -(value + target), best,
                                           occupancy & ~squareBB(from)));
}

int SearchCore::seeMove(Move m) const {
    // Chess960 castling is written as the king taking its own rook, but the king does not
    // stand on the rook's square afterwards: like standard castling it wins and risks nothing.
    const Piece mover = movePiece(m);
    if (mover >= WhiteKing && position.board[moveTo(m)] == (Rook | pieceColor(mover))) return 0;
    const Piece promotion = movePromotion(m);
    int gain = PieceValue[moveCaptured(m)];
    if (promotion) gain += PieceValue[promotion] - 100;
    const Piece standing = promotion ? promotion : movePiece(m);
    const Bitboard occupancy = position.occupancy() & ~squareBB(moveFrom(m));
    return -staticExchange(position, moveTo(m), pieceColor(movePiece(m)) ^ 1, -gain,
                           PieceValue[standing], occupancy);
}
