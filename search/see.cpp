// Static exchange evaluation over the attack tables, with x-rays through the shrinking
// occupancy.
#include "search/see.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"
#include "search/core.h"

int staticExchange(const Position& pos, int square, Color side, int value, int target,
                   Bitboard occupancy) {
    // The exchange is played out forwards once, both colours' attackers found together and
    // the sliders behind each capturer added as it leaves; the balances are then folded back
    // from the last capture, each side stopping when going on would lose more.
    const Bitboard* bb = pos.pieceBB;
    const Bitboard diagonal = bb[WhiteBishop] | bb[BlackBishop] | bb[WhiteQueen] | bb[BlackQueen];
    const Bitboard straight = bb[WhiteRook] | bb[BlackRook] | bb[WhiteQueen] | bb[BlackQueen];
    Bitboard attackers = (PawnAttacks[square][Black] & bb[WhitePawn]) |
                         (PawnAttacks[square][White] & bb[BlackPawn]) |
                         (KnightAttacks[square] & (bb[WhiteKnight] | bb[BlackKnight])) |
                         (KingAttacks[square] & (bb[WhiteKing] | bb[BlackKing])) |
                         (bishopAttacks(square, occupancy) & diagonal) |
                         (rookAttacks(square, occupancy) & straight);
    attackers &= occupancy;

    // balance[k]: the balance of the side to capture k-th if it stops before capturing.
    // Every capture takes a piece off the board, so there are at most 32 of them.
    int balance[34];
    int count = 0;
    balance[0] = value;
    for (;;) {
        const Bitboard own = attackers & pos.colorBB[side];
        if (!own) break;
        // The least valuable attacker: kinds in rising value, the first found among equals.
        Piece kind = Pawn;
        while (!(own & bb[kind | side]))
            kind += 2;
        const int from = lsbSquare(own & bb[kind | side]);
        balance[count + 1] = -(balance[count] + target);
        ++count;
        target = PieceValue[kind];
        occupancy ^= squareBB(from);
        attackers ^= squareBB(from);
        // A capturer on a line through the square may have hidden a slider behind it; a
        // knight never stands on such a line.
        if (kind != Knight && kind != Rook)
            attackers |= bishopAttacks(square, occupancy) & diagonal & occupancy;
        if (kind == Rook || kind == Queen || kind == King)
            attackers |= rookAttacks(square, occupancy) & straight & occupancy;
        side ^= 1;
    }
    int result = balance[count];
    while (count > 0) {
        --count;
        result = std::max(balance[count], -result);
    }
    return result;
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

bool SearchCore::seeBelow(Move m, int threshold) const {
    const Piece mover = movePiece(m), promotion = movePromotion(m);
    if (mover >= WhiteKing) return seeMove(m) < threshold;  // Chess960 castling is seeMove's
    int gain = PieceValue[moveCaptured(m)];
    if (promotion) gain += PieceValue[promotion] - 100;
    if (gain < threshold) return true;
    if (gain - PieceValue[promotion ? promotion : mover] >= threshold) return false;
    return seeMove(m) < threshold;
}
