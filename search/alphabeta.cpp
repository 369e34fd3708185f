// The fail-soft principal-variation node procedure of the main search.
#include <algorithm>
#include <cstring>

#include "board/bitops.h"
#include "board/movegen.h"
#include "search/alphabeta.h"
#include "search/core.h"
#include "search/ordering.h"
#include "search/transposition.h"
#include "tablebase/tablebase.h"

const int FutilityMargin[4] = {0, 50, 350, 550};

const int LateMoveCount[2][9] = {{0, 3, 4, 6, 10, 14, 19, 25, 31},
                                 {0, 5, 7, 11, 17, 26, 36, 48, 63}};

namespace {

// Quiet-move pruning thresholds, by the node's improving flag.
constexpr int HistoryFutilityThreshold[2] = {12000, 6000};
constexpr int CounterPruneDepth[2] = {3, 2};
constexpr int CounterPruneThreshold[2] = {0, -1000};
constexpr int FollowUpPruneDepth[2] = {3, 2};
constexpr int FollowUpPruneThreshold[2] = {-2000, -4000};

// Some move has scored better than being mated within the ply limit.
constexpr int NotLostBound = -32638;

inline bool hasPieces(const Position &pos) {
    for (Color c : {White, Black})
        if (pos.pieces(Knight, c) | pos.pieces(Bishop, c) | pos.pieces(Rook, c) |
            pos.pieces(Queen, c))
            return true;
    return false;
}

} // namespace

int SearchCore::alphaBeta(int alpha, int beta, int depth, int ply, bool noNullMove, bool allowPruning,
                      bool isRoot) {
    Position &pos = position;

    pvLength[ply] = 0;
    if (ply > selDepth) selDepth = ply;

    // Horizon: resolve captures. Weak skill levels keep searching full-width instead.
    if (depth <= 0 && skillLevel.load(std::memory_order_relaxed) > 10)
        return quiescence(alpha, beta, ply);

    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const bool pvNode = beta - alpha > 1;

    if (!isRoot) {
        if (checkStop()) return 0;
        // Ply limit: the per-ply tables end here.
        if (ply > MAX_PLY - 2) return pos.inCheck() ? 0 : evaluate(*attackMaps, pos);
        // Repetition since the last irreversible move is a draw.
        if (pos.repetitions() >= 2) return 0;
        // Mate distance: no line from here can beat a mate already found nearer the root.
        const int a = std::max(alpha, ply - MateValue);
        const int b = std::min(beta, MateValue - 1 - ply);
        if (a >= b) return a;
    }

    // Transposition table.
    Move ttMove = NoMove;
    bool ttExact = false;
    const ProbeResult tt = transTable.probe(pos.key(), ply);
    if (tt.hit) {
        if (tt.depth >= depth && (!pvNode || depth == 0)) {
            if (tt.bound == BoundExact || (tt.bound == BoundLower && tt.score >= beta) ||
                (tt.bound == BoundUpper && tt.score <= alpha))
                return tt.score;
        }
        ttMove = tt.move;
        ttExact = tt.bound == BoundExact;
    }

    // Endgame tablebases: an exact win/draw/loss once the position is reset to zero.
    if (!isRoot && tbMaxPieces > 0 && depth >= 2 && pos.fifty == 0 && !pos.canCastle(pos.side, 0) &&
        !pos.canCastle(pos.side, 1)) {
        const int pieceCount = popCount(pos.occupancy());
        if (pieceCount < tbMaxPieces || (pieceCount == tbMaxPieces && depth >= probeDepth)) {
            int success = 0;
            const int wdl = probeWdl(tbPositionFrom(pos, 0, true), success);
            if (success != 0) {
                tbHits.store(tbHits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                int score = 0;
                Bound bound = BoundExact;
                if (wdl == -2) {
                    score = ply - TbWinValue;
                    bound = BoundUpper;
                } else if (wdl == 2) {
                    score = TbWinValue - ply;
                    bound = BoundLower;
                }
                if (bound == BoundExact || (bound == BoundUpper && score <= alpha) ||
                    (bound == BoundLower && score >= beta)) {
                    transTable.store(pos.key(), NoMove, score, 128, bound, 0);
                    return score;
                }
            }
        }
    }

    // Static evaluation; in check it stands for "mated here" and is not used to prune.
    const bool inCheck = pos.inCheck();
    const int staticEval = inCheck ? ply - MateValue : evaluate(*attackMaps, pos);
    evalStack[ply] = staticEval;

    if (allowPruning && beta >= -NotMateLimit && beta <= NotMateLimit && !inCheck) {
        // Razoring: far below alpha at the horizon, only captures can save the node.
        if (!pvNode && depth <= 1 && staticEval + 325 < alpha) return quiescence(alpha, beta, ply);

        // Reverse futility: so far above beta that a shallow search will not bring it down.
        if (!pvNode && depth <= 4 && staticEval - 85 * depth > beta) return staticEval;

        const bool withPieces = hasPieces(pos);

        // Futility at shallow depth: hopeless or overwhelming by more than a margin.
        if (!pvNode && withPieces && depth >= 1 && depth <= 3) {
            const int margin = FutilityMargin[depth];
            if (staticEval <= alpha - margin) return quiescence(alpha, beta, ply);
            if (staticEval >= beta + margin) return beta;
        }

        // Null move: if passing still fails high, a real move surely would. Pawn endings
        // are left out, where passing may be the only thing that does not lose.
        if (!noNullMove && !pvNode && depth >= 2 && withPieces && staticEval >= beta && !ttExact) {
            const int r = nullMoveReduction(depth, staticEval - beta);
            pos.makeNull();
            moveStack[ply] = NoMove;
            const int s = -alphaBeta(-beta, -beta + 1, depth - r, ply + 1, true, false, false);
            pos.unmakeNull();
            if (s >= beta) return s <= NotMateLimit ? s : beta;
        }

        // ProbCut: a capture that wins enough material and still beats a raised beta at
        // reduced depth makes the node a cut-off.
        if (!pvNode && depth >= 5 && beta > -(MateValue + 50) && beta < MateValue + 50) {
            MoveList captures;
            generateTactical(pos, captures);
            const int needed = beta + 100 - staticEval;
            for (uint64_t i = 0; i < captures.count; ++i) {
                const Move m = captures[i];
                if (seeMove(m) < needed) continue;
                if (!pos.makeMove(m)) continue;
                moveStack[ply] = m;
                pieceStack[ply] = movePiece(m);
                const int s = -alphaBeta(-(beta + 100), -(beta + 99), depth - 4, ply + 1,
                                         noNullMove, true, false);
                pos.unmakeMove();
                if (s >= beta + 100) return s;
            }
        }
    }

    // Internal iterative deepening: a PV node without a hash move finds one by a shallow search.
    if (pvNode && ttMove == NoMove && depth >= 5 &&
        skillLevel.load(std::memory_order_relaxed) == 20) {
        alphaBeta(alpha, beta, depth - 4, ply, noNullMove, false, false);
        if (pvLength[ply] > 0) ttMove = pv[ply][0];
    }

    // Move generation and ordering.
    MoveList &list = moveLists[ply];
    if (inCheck)
        generateEvasions(pos, list);
    else
        generateAll(pos, list);
    // Root moves left out by the GUI (searchmoves) or already given a line (MultiPV).
    if (ply == 0 && rootFilter) keepAllowedRootMoves(list);
    scoreMoves(list, ttMove, ply);
    // Helper threads vary their move order at depth 1 so that they diverge from the main one.
    if (!isMain && depth == 1 && list.count >= 2)
        std::swap(list.entries[0], list.entries[list.count - 1]);

    const bool improving = !inCheck && ply >= 2 && staticEval > evalStack[ply - 2];
    killers[ply + 1][0] = killers[ply + 1][1] = NoMove;
    int bestScore = ply - MateValue;
    Move bestMove = ttMove;
    Bound bound = BoundUpper;
    int legalCount = 0;
    int quietCount = 0;
    bool skipQuiets = false;
    Move quietsTried[MAX_MOVES];

    // The two moves that led here; none at ply 0, which the shallow search of internal
    // iterative deepening reaches as a non-root node too.
    const Color side = pos.side;
    const Move m1 = ply >= 1 ? moveStack[ply - 1] : NoMove;
    const Move m2 = ply >= 2 ? moveStack[ply - 2] : NoMove;
    const int p1 = ply >= 1 ? pieceStack[ply - 1] : 0;
    const int p2 = ply >= 2 ? pieceStack[ply - 2] : 0;

    for (uint64_t i = 0; i < list.count; ++i) {
        const Move m = pickNextMove(list, i);
        const bool quiet = !isTactical(m);
        int h = 0, c = 0, f = 0;

        // Move pruning, once some move has saved the node from a quick mate.
        if (!isRoot && bestScore >= NotLostBound) {
            if (quiet) {
                if (skipQuiets) continue;
                const int piece = movePiece(m), to = moveTo(m);
                h = history[side][moveFrom(m)][to];
                if (m1 != NoMove) c = counterMoveHistory[p1][moveTo(m1)][piece][to];
                if (m2 != NoMove) f = followUpHistory[p2][moveTo(m2)][piece][to];

                // History futility and late-move pruning: this move is still searched, the
                // quiet moves after it are not.
                if (depth <= 8) {
                    if (staticEval + 90 * depth <= alpha &&
                        h + c + f < HistoryFutilityThreshold[improving])
                        skipQuiets = true;
                    // Below the horizon (weak skill levels only) the depth-0 limit applies.
                    if (quietCount >= LateMoveCount[improving][std::max(depth, 0)])
                        skipQuiets = true;
                }

                // Continuation-history pruning: moves that have failed in this context.
                if (depth <= CounterPruneDepth[improving] && c < CounterPruneThreshold[improving])
                    continue;
                if (depth <= FollowUpPruneDepth[improving] && f < FollowUpPruneThreshold[improving])
                    continue;
            }

            // Exchange pruning: moves that lose too much material at shallow depth.
            if (depth <= 8 && !inCheck) {
                const int see = seeMove(m);
                if (quiet ? see < -80 * depth : see < -18 * depth * depth) continue;
            }
        }

        const Move lastMove = pos.undoCount > 0 ? pos.undo[pos.undoCount - 1].move : NoMove;

        if (!pos.makeMove(m)) continue;
        ++legalCount;
        if (quiet) quietsTried[quietCount++] = m;
        moveStack[ply] = m;
        pieceStack[ply] = movePiece(m);

        // Extensions: a strongly expected quiet move, check evasion, recapture on a PV line.
        int extension = 0;
        if ((quietCount <= 4 && c >= 10000 && f >= 10000) || inCheck ||
            (ply < 2 * rootDepth && pvNode && lastMove != NoMove && isCapture(lastMove) &&
             moveTo(m) == moveTo(lastMove)))
            extension = 1;
        const int newDepth = depth - 1 + extension;

        // Principal-variation search with late-move reductions.
        int s;
        if (legalCount == 1) {
            s = -alphaBeta(-beta, -alpha, newDepth, ply + 1, false, true, false);
        } else {
            int r = 0;
            if (depth >= 3 && quiet) {
                r = reductionTable[std::min(depth, 63)][std::min(legalCount, 63)];
                if (m == killers[ply][0] || m == killers[ply][1]) r -= 1;
                r -= std::clamp((h + c + f) / 5000, -2, 2);
                if (r >= newDepth)
                    r = newDepth - 1;
                else if (r < 0)
                    r = 0;
            }
            s = -alphaBeta(-alpha - 1, -alpha, newDepth - r, ply + 1, false, true, false);
            if (s > alpha && r > 0)
                s = -alphaBeta(-alpha - 1, -alpha, newDepth, ply + 1, false, true, false);
            if (s > alpha && s < beta)
                s = -alphaBeta(-beta, -alpha, newDepth, ply + 1, false, true, false);
        }

        pos.unmakeMove();
        if (stopping()) return 0;

        if (s > bestScore) {
            bestScore = s;
            if (s > alpha) {
                alpha = s;
                bestMove = m;
                bound = BoundExact;
                updatePv(ply, m);
                if (s >= beta) {
                    bound = BoundLower;
                    if (quiet) updateCutoff(m, quietsTried, quietCount, depth, ply);
                    break;
                }
            }
        }
    }

    // No legal move: mate or stalemate. The fifty-move rule draws only a position with moves.
    int result;
    if (legalCount == 0)
        result = inCheck ? ply - MateValue : 0;
    else
        result = pos.fifty >= 100 ? 0 : bestScore;

    // A root searched over some of its moves only says nothing certain about the position.
    if (ply != 0 || !rootFilter) transTable.store(pos.key(), bestMove, result, depth, bound, ply);
    return result;
}
