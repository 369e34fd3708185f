#include "board/movegen.h"

#include "board/attacks.h"
#include "board/bitops.h"

namespace {

// Queen, rook, bishop, knight: the order in which every promotion set is emitted.
inline void addPromotions(MoveList& list, int from, int to, Piece captured, Piece pawn, Color c) {
    list.add(encodeMove(from, to, Queen | c, captured, pawn));
    list.add(encodeMove(from, to, Rook | c, captured, pawn));
    list.add(encodeMove(from, to, Bishop | c, captured, pawn));
    list.add(encodeMove(from, to, Knight | c, captured, pawn));
}

inline void addTargets(const Position& pos, MoveList& list, int from, Bitboard targets,
                       Piece piece) {
    while (targets) {
        int to = popSquare(targets);
        list.add(encodeMove(from, to, 0, pos.board[to], piece));
    }
}

// Knights, bishops, rooks and queens of the side to move, each restricted to `allowed`.
inline void addPieceMoves(const Position& pos, MoveList& list, Color c, Bitboard occ,
                          Bitboard allowed) {
    const Piece knight = Knight | c, bishop = Bishop | c, rook = Rook | c, queen = Queen | c;
    for (Bitboard b = pos.pieceBB[knight]; b;) {
        int s = popSquare(b);
        addTargets(pos, list, s, KnightAttacks[s] & allowed, knight);
    }
    for (Bitboard b = pos.pieceBB[bishop]; b;) {
        int s = popSquare(b);
        addTargets(pos, list, s, bishopAttacks(s, occ) & allowed, bishop);
    }
    for (Bitboard b = pos.pieceBB[rook]; b;) {
        int s = popSquare(b);
        addTargets(pos, list, s, rookAttacks(s, occ) & allowed, rook);
    }
    for (Bitboard b = pos.pieceBB[queen]; b;) {
        int s = popSquare(b);
        addTargets(pos, list, s, (rookAttacks(s, occ) | bishopAttacks(s, occ)) & allowed, queen);
    }
}

// En-passant captures by every pawn that attacks the en-passant square.
inline void addEnPassant(const Position& pos, MoveList& list, Color c) {
    if (pos.ep == NoSquare) return;
    const Piece pawn = Pawn | c;
    for (Bitboard b = PawnAttacks[pos.ep][c ^ 1] & pos.pieceBB[pawn]; b;)
        list.add(encodeMove(popSquare(b), pos.ep, 0, Pawn | (c ^ 1), pawn));
}

struct PawnGeometry {
    int push, startRow, promotionRow;
};
const PawnGeometry PawnRows[2] = {{-8, 6, 1}, {8, 1, 6}};

enum GeneratorKind { AllMoves, TacticalMoves, Evasions };

// The moves of every pawn of the side to move, pawn by pawn, its pushes before its captures.
// TacticalMoves keeps only captures and queen promotions (a capture on the last rank promotes
// to a queen only); Evasions keeps only the moves that land on `checkTargets`: the checker or
// a square between it and the king.
template <GeneratorKind Kind>
inline void addPawnMoves(const Position& pos, MoveList& list, Color c, Bitboard enemy,
                         Bitboard checkTargets) {
    const Piece pawn = Pawn | c, queen = Queen | c;
    const PawnGeometry& g = PawnRows[c];
    auto allowed = [checkTargets](int to) {
        return Kind != Evasions || (checkTargets & SquareBB[to]) != 0;
    };

    for (Bitboard b = pos.pieceBB[pawn]; b;) {
        const int s = popSquare(b);
        const int t = s + g.push;
        const int row = squareRow(s);
        if constexpr (Kind == TacticalMoves) {
            if (row == g.promotionRow && !pos.board[t]) list.add(encodeMove(s, t, queen, 0, pawn));
        } else if (!pos.board[t]) {
            if (row == g.startRow) {
                // From its first row a pawn may also go two squares, over an empty one.
                if (allowed(t)) list.add(encodeMove(s, t, 0, 0, pawn));
                const int t2 = t + g.push;
                if (!pos.board[t2] && allowed(t2)) list.add(encodeMove(s, t2, 0, 0, pawn));
            } else if (allowed(t)) {
                if (row == g.promotionRow)
                    addPromotions(list, s, t, 0, pawn, c);
                else
                    list.add(encodeMove(s, t, 0, 0, pawn));
            }
        }
        Bitboard a = PawnAttacks[s][c] & enemy;
        if constexpr (Kind == Evasions) a &= checkTargets;
        while (a) {
            const int to = popSquare(a);
            if constexpr (Kind == TacticalMoves)
                list.add(encodeMove(s, to, row == g.promotionRow ? queen : 0, pos.board[to], pawn));
            else if (row == g.promotionRow)
                addPromotions(list, s, to, pos.board[to], pawn, c);
            else
                list.add(encodeMove(s, to, 0, pos.board[to], pawn));
        }
    }
}

}  // namespace

void generateAll(const Position& pos, MoveList& list) {
    list.count = 0;
    const Color c = pos.side;
    const Bitboard own = pos.colorBB[c], enemy = pos.colorBB[c ^ 1], occ = own | enemy;

    addPawnMoves<AllMoves>(pos, list, c, enemy, 0);
    addEnPassant(pos, list, c);
    addPieceMoves(pos, list, c, occ, ~own);
    addTargets(pos, list, pos.king[c], KingAttacks[pos.king[c]] & ~own, King | c);
    if (pos.canCastle(c, ShortWing)) list.add(pos.castle.move[c][ShortWing]);
    if (pos.canCastle(c, LongWing)) list.add(pos.castle.move[c][LongWing]);
}

void generateTactical(const Position& pos, MoveList& list) {
    list.count = 0;
    const Color c = pos.side;
    const Bitboard own = pos.colorBB[c], enemy = pos.colorBB[c ^ 1], occ = own | enemy;

    addPawnMoves<TacticalMoves>(pos, list, c, enemy, 0);
    addEnPassant(pos, list, c);
    addPieceMoves(pos, list, c, occ, enemy);
    addTargets(pos, list, pos.king[c], KingAttacks[pos.king[c]] & enemy, King | c);
}

Bitboard checkMask(const Position& pos) {
    const Color c = pos.side, o = c ^ 1;
    const int k = pos.king[c];
    const Bitboard occ = pos.occupancy();
    Bitboard mask =
        (PawnAttacks[k][c] & pos.pieceBB[Pawn | o]) | (KnightAttacks[k] & pos.pieceBB[Knight | o]);
    for (Bitboard b = bishopAttacks(k, occ) & (pos.pieceBB[Bishop | o] | pos.pieceBB[Queen | o]);
         b;) {
        const int s = popSquare(b);
        mask |= SquareBB[s] | Between[k][s];
    }
    for (Bitboard b = rookAttacks(k, occ) & (pos.pieceBB[Rook | o] | pos.pieceBB[Queen | o]); b;) {
        const int s = popSquare(b);
        mask |= SquareBB[s] | Between[k][s];
    }
    return mask;
}

void generateEvasions(const Position& pos, MoveList& list) {
    list.count = 0;
    const Color c = pos.side;
    const Bitboard own = pos.colorBB[c], enemy = pos.colorBB[c ^ 1], occ = own | enemy;
    const Bitboard m = checkMask(pos);

    // King moves, except onto an empty square on the line of a checking slider.
    const int k = pos.king[c];
    addTargets(pos, list, k, KingAttacks[k] & ~own & ~(m & ~occ), King | c);

    addPawnMoves<Evasions>(pos, list, c, enemy, m);
    addEnPassant(pos, list, c);
    addPieceMoves(pos, list, c, occ, m & ~own);
}
