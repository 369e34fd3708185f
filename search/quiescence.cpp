// Quiescence search: captures and queen promotions (all evasions in check) until the position
// is quiet, standing pat on the static evaluation. It reads the transposition table only.
#include <cstring>

#include "board/movegen.h"
#include "search/core.h"
#include "search/ordering.h"
#include "search/transposition.h"

int SearchCore::quiescence(int alpha, int beta, int ply) {
    Position &pos = position;

    pvLength[ply] = 0;
    if (ply > selDepth) selDepth = ply;
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (checkStop()) return 0;
    if (ply > MAX_PLY - 2) return pos.inCheck() ? 0 : evaluate(*attackMaps, pos);
    if (pos.repetitions() >= 2) return 0;

    // Transposition table: any depth will do here, but a PV node only takes its move.
    const bool pvNode = beta - alpha > 1;
    Move ttMove = NoMove;
    bool ttExact = false;
    const ProbeResult tt = transTable.probe(pos.key(), ply);
    if (tt.hit) {
        ttExact = tt.bound == BoundExact;
        if (!pvNode && (tt.bound == BoundExact || (tt.bound == BoundLower && tt.score >= beta) ||
                        (tt.bound == BoundUpper && tt.score <= alpha)))
            return tt.score;
        ttMove = tt.move;
    }

    // Stand pat: the side to move need not capture, unless it is in check.
    const bool inCheck = pos.inCheck();
    int bestScore;
    if (inCheck) {
        bestScore = matedIn(ply);
    } else {
        const int standPat = ttExact ? tt.score : evaluate(*attackMaps, pos);
        if (standPat >= beta) return standPat;
        if (standPat > alpha) alpha = standPat;
        bestScore = standPat;
    }

    MoveList &list = moveLists[ply];
    if (inCheck)
        generateEvasions(pos, list);
    else
        generateTactical(pos, list);
    setContinuation(ply);
    scoreMoves(list, ttMove, ply);

    int legalCount = 0;
    for (uint64_t i = 0; i < list.count; ++i) {
        const Move m = pickNextMove(list, i);
        // Captures that lose material by exchange cannot raise the stand-pat score.
        if (!inCheck && seeMove(m) < 0) continue;
        if (!pos.makeMove(m)) continue;
        ++legalCount;
        moveStack[ply] = m;
        pieceStack[ply] = movePiece(m);
        const int s = -quiescence(-beta, -alpha, ply + 1);
        pos.unmakeMove();
        if (stopping()) return 0;

        if (s > bestScore) {
            bestScore = s;
            if (s > alpha) {
                alpha = s;
                updatePv(ply, m);
            }
        }
        if (alpha >= beta) break;
    }

    if (legalCount == 0 && inCheck) return matedIn(ply);
    return bestScore;
}
