// Root move choice: the fastest win, the longest resistance, or a drawing move picked by the
// material so that the same position always gets the same move.
#include "tablebase/root_move.h"

#include "board/bitops.h"
#include "board/movegen.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"

namespace {

constexpr int IllegalScore = 0x7FFF;

// Whether the side to move in `pos` has any legal move.
bool hasLegalMove(const TbPosition& pos) {
    TbMoveList list;
    tbAllMoves(pos, list);
    TbPosition child;
    for (int i = 0; i < list.count; i++)
        if (tbDoMove(child, pos, list.moves[i])) return true;
    return false;
}

}  // namespace

TbMove rootProbe(const TbPosition& pos, int& dtz) {
    int success;
    dtz = probeDtz(pos, success);
    if (success == 0) return 0;

    TbMoveList list;
    tbAllMoves(pos, list);
    int scores[TB_MOVES];
    int zeroScored = 0;
    TbPosition child;
    for (int i = 0; i < list.count; i++) {
        int& score = scores[i];
        if (!tbDoMove(child, pos, list.moves[i])) {
            score = IllegalScore;
            continue;
        }
        if (dtz > 0 && tbInCheck(child) && !hasLegalMove(child)) {
            score = 1;  // mate
        } else if (child.rule50 != 0) {
            int v = -probeDtz(child, success);
            if (success == 0) return 0;
            score = v > 0 ? v + 1 : v < 0 ? v - 1 : 0;
        } else {
            int v = -probeWdl(child, success);
            if (success == 0) return 0;
            score = wdlToDtz(v);
        }
        if (score == 0) zeroScored++;
    }

    int best = -1;
    if (dtz > 0) {
        for (int i = 0; i < list.count; i++)
            if (scores[i] > 0 && scores[i] != IllegalScore &&
                (best < 0 || scores[i] < scores[best]))
                best = i;
        return best < 0 ? 0 : list.moves[best];
    }
    if (dtz < 0) {
        for (int i = 0; i < list.count; i++)
            if (scores[i] < 0 && (best < 0 || scores[i] < scores[best])) best = i;
        return best < 0 ? TbRootLost : list.moves[best];
    }
    if (zeroScored == 0) return TbRootDrawn;
    uint64_t n = materialKey(pos, pos.turn == 0) % uint64_t(zeroScored);
    for (int i = 0; i < list.count; i++)
        if (scores[i] == 0 && n-- == 0) return list.moves[i];
    return 0;
}

Move tablebaseRootMove(Position& pos, int* rootDtz) {
    if (tbMaxPieces == 0 || popCount(pos.occupancy()) > tbMaxPieces) return 0;
    if (pos.canCastle(pos.side, 0) || pos.canCastle(pos.side, 1)) return 0;
    // The record keeps the en-passant square: without it a position whose only good move is
    // the en-passant capture would be ranked as if the capture did not exist.
    TbPosition record = tbPositionFrom(pos, pos.fifty & 0xFF, true);
    if (!tbValid(record)) return 0;

    int dtz;
    TbMove m = rootProbe(record, dtz);
    if (m == 0 || m == TbRootLost || m == TbRootDrawn) return 0;

    // Into the engine's move word, then accept it only as one of the generated moves.
    int from = 63 - tbFrom(m), to = 63 - tbTo(m);
    static const Piece PromotionKind[5] = {NoPiece, Queen, Rook, Bishop, Knight};
    int promotion = tbPromotion(m);
    Piece promoted = Piece(NoPiece);
    if (promotion >= 1 && promotion <= 4) promoted = makePiece(PromotionKind[promotion], pos.side);
    Piece captured = pos.board[to];
    if (pieceKind(pos.board[from]) == Pawn && to == pos.ep)
        captured = makePiece(Pawn, pos.side ^ 1);
    Move word = encodeMove(from, to, promoted, captured, pos.board[from]);

    MoveList moves;
    generateMoves(pos, moves);
    for (uint64_t i = 0; i < moves.count; i++) {
        if (moves[i] != word) continue;
        if (rootDtz) *rootDtz = dtz;
        return word;
    }
    return 0;
}
