// Quiescence search: captures and queen promotions (all evasions in check) until the position
// is quiet, standing pat on the static evaluation. It reads the transposition table only.
#include <cstring>

#include "board/movegen.h"
#include "search/core.h"
#include "search/ordering.h"
#include "search/score.h"
#include "search/transposition.h"

int SearchCore::quiescence(int alpha, int beta, int ply) {
    Position& pos = position;

    // 1. An empty line from here, the selective depth, the node count.
    pvLength[ply] = 0;
    if (ply > selDepth) selDepth = ply;
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // 2. Stop.
    if (checkStop()) return 0;
    // 3. Ply limit: the per-ply tables end here.
    if (ply > MAX_PLY - 2) return pos.inCheck() ? 0 : staticEvaluation(ply);
    // 4. Repetition since the last irreversible move is a draw.
    if (pos.repetitions() >= 2) return 0;

    // 5. Transposition table: any depth will do here, but a PV node only takes its move.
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

    // 6. Stand pat: the side to move need not capture, unless it is in check. An exact
    // table score is a better estimate than the static evaluation.
    const bool inCheck = pos.inCheck();
    int bestScore;
    if (inCheck) {
        bestScore = matedIn(ply);
    } else {
        const int standPat = ttExact ? tt.score : staticEvaluation(ply);
        if (standPat >= beta) return standPat;
        if (standPat > alpha) alpha = standPat;
        bestScore = standPat;
    }

    // 7. Captures and queen promotions, or every evasion in check.
    MoveList& list = moveLists[ply];
    if (inCheck)
        generateEvasions(pos, list);
    else
        generateTactical(pos, list);
    setContinuation(ply);
    scoreMoves(list, ttMove, ply);

    // 8. The move loop, best-ordered move first.
    int legalCount = 0;
    uint64_t ordered = 0;
    for (uint64_t i = 0; i < list.count; ++i) {
        const Move m = pickLoopMove(list, i, ordered);
        // 8.1 Captures that lose material by exchange cannot raise the stand-pat score.
        if (!inCheck && seeBelow(m, 0)) continue;
        // 8.2 Play the move; an illegal one is skipped uncounted.
        if (!playMove(m, ply)) continue;
        ++legalCount;
        moveStack[ply] = m;
        pieceStack[ply] = movePiece(m);
        // 8.3 Search it.
        const int s = -quiescence(-beta, -alpha, ply + 1);
        pos.unmakeMove();
        // 8.4 A stopped search returns at once.
        if (stopping()) return 0;

        // 8.5 A better score raises alpha and the line; 8.6 one at beta ends the loop.
        if (s > bestScore) {
            bestScore = s;
            if (s > alpha) {
                alpha = s;
                updatePv(ply, m);
            }
        }
        if (alpha >= beta) break;
    }

    // 9. In check with no legal evasion: mated. Otherwise the best score, the stand pat
    // when no capture helped (a stalemate here is not detected).
    if (legalCount == 0 && inCheck) return matedIn(ply);
    return bestScore;
}
