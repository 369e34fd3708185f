// Record move generation. Record square t is bit t of the engine's bitboards (board square
// 63 - t), so the attack tables apply to record squares through that translation.
#include "tablebase/moves.h"

#include "board/attacks.h"
#include "board/bitops.h"

namespace {

// Generates moves on position records, plays them into child records and tests check and validity.
// The generators walk the mover's pieces and append pseudo-legal moves: a move may still leave the
// king attacked, and castling is not produced. A caller therefore passes each move to tbDoMove and
// goes on with the child only when it returns true. Attack lookups go through the square
// translation, while loops take squares straight from the bit number. That bit scan is undefined
// for an empty set, so each use first makes sure the set is not empty.
int firstSquare(Bitboard b) { return __builtin_ctzll(b); }
int boardSquare(int t) { return 63 - t; }
Bitboard recordBit(int t) { return squareBB(boardSquare(t)); }

Bitboard knightFrom(int t) { return KnightAttacks[boardSquare(t)]; }
Bitboard kingFrom(int t) { return KingAttacks[boardSquare(t)]; }
Bitboard bishopFrom(int t, Bitboard occ) { return bishopAttacks(boardSquare(t), occ); }
Bitboard rookFrom(int t, Bitboard occ) { return rookAttacks(boardSquare(t), occ); }
// Squares a pawn of colour c (White = 0) on t attacks.
Bitboard pawnFrom(int t, Color c) { return PawnAttacks[boardSquare(t)][c]; }

Bitboard own(const TbPosition& pos) { return pos.turn ? pos.white : pos.black; }
Bitboard enemy(const TbPosition& pos) { return pos.turn ? pos.black : pos.white; }
// turn is 1 when White moves, but the Color White is 0, so turn cannot serve as a Color and has to
// be converted here.
Color mover(const TbPosition& pos) { return pos.turn ? White : Black; }

// Whether square t is attacked by the pieces of `by`.
bool attackedBy(const TbPosition& pos, int t, Bitboard by, Color byColor) {
    // Looks outward from t: a rook on t reaches just the squares from which a rook could reach t.
    // Queens count in both slider tests. Occupancy comes from the record passed in, so after a
    // move the vacated squares are open lines.
    Bitboard occ = pos.white | pos.black;
    if (kingFrom(t) & pos.kings & by) return true;
    if (rookFrom(t, occ) & (pos.rooks | pos.queens) & by) return true;
    if (bishopFrom(t, occ) & (pos.bishops | pos.queens) & by) return true;
    if (knightFrom(t) & pos.knights & by) return true;
    // A pawn of byColor attacks t from the squares a pawn of the other colour on t would attack.
    return pawnFrom(t, byColor ^ 1) & pos.pawns & by;
}

void addPromotions(TbMoveList& list, int from, int to) {
    // Queen, knight, rook, bishop.
    list.add(makeTbMove(from, to, 1));
    list.add(makeTbMove(from, to, 4));
    list.add(makeTbMove(from, to, 2));
    list.add(makeTbMove(from, to, 3));
}

void addTargets(TbMoveList& list, int from, Bitboard targets) {
    while (targets) {
        int to = firstSquare(targets);
        targets &= targets - 1;
        list.add(makeTbMove(from, to));
    }
}

// King, queens, rooks, bishops, knights in that order, each to the squares in `mask`.
void pieceMoves(const TbPosition& pos, TbMoveList& list, Bitboard mask) {
    // The mask decides what is generated: ~own gives captures and quiet moves, the enemy set gives
    // captures alone. It must exclude the mover's own pieces, since the attack sets include them.
    const Bitboard mine = own(pos), occ = pos.white | pos.black;
    for (Bitboard b = pos.kings & mine; b; b &= b - 1) {
        int t = firstSquare(b);
        addTargets(list, t, kingFrom(t) & mask);
    }
    for (Bitboard b = pos.queens & mine; b; b &= b - 1) {
        int t = firstSquare(b);
        addTargets(list, t, (bishopFrom(t, occ) | rookFrom(t, occ)) & mask);
    }
    for (Bitboard b = pos.rooks & mine; b; b &= b - 1) {
        int t = firstSquare(b);
        addTargets(list, t, rookFrom(t, occ) & mask);
    }
    for (Bitboard b = pos.bishops & mine; b; b &= b - 1) {
        int t = firstSquare(b);
        addTargets(list, t, bishopFrom(t, occ) & mask);
    }
    for (Bitboard b = pos.knights & mine; b; b &= b - 1) {
        int t = firstSquare(b);
        addTargets(list, t, knightFrom(t) & mask);
    }
}

int forward(Color c) { return c == White ? 8 : -8; }
// Both edge rows count for either colour, because pawn targets lie ahead and a pawn cannot land on
// its own first row.
bool onLastRank(int t) { return (t >> 3) == 7 || (t >> 3) == 0; }
int startRow(Color c) { return c == White ? 1 : 6; }
int seventhRow(Color c) { return c == White ? 6 : 1; }

// Pawn targets into the list in increasing square order, four moves for each promotion.
void addPawnTargets(TbMoveList& list, int from, Bitboard targets) {
    while (targets) {
        int to = firstSquare(targets);
        targets &= targets - 1;
        if (onLastRank(to))
            addPromotions(list, from, to);
        else
            list.add(makeTbMove(from, to));
    }
}

// The empty squares a pawn can push to, single and double step.
Bitboard pawnPushes(const TbPosition& pos, int t, Color c) {
    const Bitboard occ = pos.white | pos.black;
    Bitboard pushes = 0;
    int one = t + forward(c);
    // A blocked first square also rules out the double step, hence the early return. The range
    // test must come before recordBit, which needs a square of 0 to 63.
    if (one < 0 || one > 63 || (occ & recordBit(one))) return 0;
    pushes |= recordBit(one);
    int two = one + forward(c);
    // The row test comes first and keeps `two` on the board: a White pawn on 12 gives one = 20 and
    // two = 28.
    if ((t >> 3) == startRow(c) && !(occ & recordBit(two))) pushes |= recordBit(two);
    return pushes;
}

// ep = 0 means no en-passant square; that is unambiguous because square 0 is a corner that no
// double step passes over.
bool attacksEp(const TbPosition& pos, int t) {
    return pos.ep != 0 && (pawnFrom(t, mover(pos)) & recordBit(pos.ep));
}

}  // namespace

void tbAllMoves(const TbPosition& pos, TbMoveList& list) {
    pieceMoves(pos, list, ~own(pos));
    const Color c = mover(pos);
    for (Bitboard b = pos.pawns & own(pos); b; b &= b - 1) {
        int t = firstSquare(b);
        // The en-passant square is empty, so the intersection with the enemy set below would miss
        // this capture.
        if (attacksEp(pos, t)) list.add(makeTbMove(t, pos.ep));
        addPawnTargets(list, t, (pawnFrom(t, c) & enemy(pos)) | pawnPushes(pos, t, c));
    }
}

// Includes promotions by a plain push, since they change the material as captures do. probeAb
// searches this list and skips its en-passant moves.
void tbCaptures(const TbPosition& pos, TbMoveList& list) {
    pieceMoves(pos, list, enemy(pos));
    const Color c = mover(pos);
    const Bitboard occ = pos.white | pos.black;
    for (Bitboard b = pos.pawns & own(pos); b; b &= b - 1) {
        int t = firstSquare(b);
        if (attacksEp(pos, t)) list.add(makeTbMove(t, pos.ep));
        addPawnTargets(list, t, pawnFrom(t, c) & enemy(pos));
        int ahead = t + forward(c);
        // The row test guards the lookup: from the seventh row, `ahead` is on the last row and in
        // range. A White pawn on 52 promotes on 60.
        if ((t >> 3) == seventhRow(c) && !(occ & recordBit(ahead))) addPromotions(list, t, ahead);
    }
}

// Pushes onto the last row come out as promotions here too, so those moves are in both this list
// and that of tbCaptures.
void tbPawnQuiets(const TbPosition& pos, TbMoveList& list) {
    const Color c = mover(pos);
    for (Bitboard b = pos.pawns & own(pos); b; b &= b - 1) {
        int t = firstSquare(b);
        addPawnTargets(list, t, pawnPushes(pos, t, c));
    }
}

void tbEpCaptures(const TbPosition& pos, TbMoveList& list) {
    if (pos.ep == 0) return;
    for (Bitboard b = pos.pawns & own(pos); b; b &= b - 1) {
        int t = firstSquare(b);
        if (attacksEp(pos, t)) list.add(makeTbMove(t, pos.ep));
    }
}

bool tbIsEpCapture(const TbPosition& pos, TbMove move) {
    // Testing the target and a pawn on the origin is enough: a pawn cannot push onto the
    // en-passant square, as the pawn that just passed it stands in the way.
    return pos.ep != 0 && tbTo(move) == pos.ep && (pos.pawns & recordBit(tbFrom(move)));
}

// The child is filled in even when the result is false, so callers must ignore it then. The move
// is taken as pseudo-legal and is not checked against the generators.
bool tbDoMove(TbPosition& child, const TbPosition& pos, TbMove move) {
    const int from = tbFrom(move), to = tbTo(move);
    const Bitboard fromBB = recordBit(from), toBB = recordBit(to);
    const Color c = mover(pos);
    const bool capture = (pos.white | pos.black) & toBB;
    const bool pawnMove = pos.pawns & fromBB;

    child = pos;
    Bitboard* sets[8] = {&child.white, &child.black,   &child.kings,   &child.queens,
                         &child.rooks, &child.bishops, &child.knights, &child.pawns};
    // The same rule serves all eight sets: those holding the mover shift its bit, the rest lose
    // the target bit. When a rook takes a rook, the rook set drops `from` and keeps `to`, while
    // the enemy colour set drops `to`.
    for (Bitboard* s : sets)
        *s = (*s & fromBB) ? ((*s & ~fromBB) | toBB) : (*s & ~toBB);
    child.turn = pos.turn ^ 1;
    child.ep = 0;

    if (int promotion = tbPromotion(move)) {
        Bitboard* promoted[5] = {nullptr, &child.queens, &child.rooks, &child.bishops,
                                 &child.knights};
        // The loop above carried the pawn to the target square, so it is removed there before the
        // new piece is set.
        child.pawns &= ~toBB;
        // The promotion field has three bits and could hold 5 to 7; the bound keeps such a code
        // from reading past the array.
        if (promotion <= 4) *promoted[promotion] |= toBB;
        child.rule50 = 0;
    } else if (pawnMove) {
        child.rule50 = 0;
        if (to - from == 16 || from - to == 16) {
            // Record the passed square only when an enemy pawn can take there.
            int passed = (from + to) / 2;
            // Squares a pawn of colour c attacks from the passed square are those from which an
            // enemy pawn attacks it. For 12 to 28 the passed square is 20, and enemy pawns on 27
            // or 29 qualify. Pins are not considered.
            if (pawnFrom(passed, c) & pos.pawns & enemy(pos)) child.ep = uint8_t(passed);
        } else if (pos.ep != 0 && to == pos.ep) {
            // The captured pawn stands one step behind the target, where the first loop did not
            // clear it: White taking on 44 removes the pawn on 36.
            Bitboard taken = recordBit(to - forward(c));
            for (Bitboard* s : sets)
                *s &= ~taken;
        }
    } else {
        // The counter saturates: a wrapped 0 would pass for a zeroing move.
        child.rule50 = capture ? 0 : uint8_t(pos.rule50 == 255 ? 255 : pos.rule50 + 1);
    }

    // Legal unless the mover's king stands attacked by the side now to move.
    Bitboard mine = c == White ? child.white : child.black;
    // The king is read from the child, so a king move is judged on its new square.
    Bitboard king = child.kings & mine;
    if (!king) return false;
    return !attackedBy(child, firstSquare(king), c == White ? child.black : child.white, c ^ 1);
}

bool tbInCheck(const TbPosition& pos) {
    Bitboard king = pos.kings & own(pos);
    // Without a king there is nothing to attack, so the answer is false; tbValid counts the kings
    // before it relies on this test.
    if (!king) return false;
    return attackedBy(pos, firstSquare(king), enemy(pos), mover(pos) ^ 1);
}

bool tbValid(const TbPosition& pos) {
    if (popCount(pos.kings & pos.white) != 1 || popCount(pos.kings & pos.black) != 1) return false;
    if (pos.white & pos.black) return false;
    const Bitboard kinds[6] = {pos.kings,   pos.queens,  pos.rooks,
                               pos.bishops, pos.knights, pos.pawns};
    Bitboard all = 0;
    for (Bitboard k : kinds) {
        // Overlapping kinds would put two pieces on one square. With the union test below, each
        // occupied square has exactly one kind and one colour.
        if (all & k) return false;
        all |= k;
    }
    // The mask covers squares 0 to 7 and 56 to 63, where no pawn can stand.
    if (pos.pawns & 0xFF000000000000FFULL) return false;
    if (all != (pos.white | pos.black)) return false;
    // The side not to move must not be in check.
    TbPosition other = pos;
    // tbInCheck looks at the side to move, so flipping turn in a copy makes it examine the other
    // king.
    other.turn ^= 1;
    return !tbInCheck(other);
}

// Stops at the first legal move. The probes use it to tell mate and stalemate from positions where
// an en-passant capture is forced.
bool tbHasNonEpMove(const TbPosition& pos) {
    TbMoveList list;
    tbAllMoves(pos, list);
    TbPosition child;
    for (int i = 0; i < list.count; i++)
        if (!tbIsEpCapture(pos, list.moves[i]) && tbDoMove(child, pos, list.moves[i])) return true;
    return false;
}
