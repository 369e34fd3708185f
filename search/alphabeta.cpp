// The fail-soft principal-variation node procedure of the main search.
#include <algorithm>
#include <cstring>

#include "board/bitops.h"
#include "board/movegen.h"
#include "search/alphabeta.h"
#include "search/core.h"
#include "search/ordering.h"
#include "search/score.h"
#include "search/transposition.h"
#include "tablebase/tablebase.h"

const int FutilityMargin[4] = {0, 50, 350, 550};

const int LateMoveCount[2][9] = {{0, 3, 4, 6, 10, 14, 19, 25, 31},
                                 {0, 5, 7, 11, 17, 26, 36, 48, 63}};

namespace {

// Quiet-move pruning thresholds, by the node's improving flag: a node whose evaluation has
// risen since our last move is pruned on weaker evidence.
constexpr int HistoryFutilityThreshold[2] = {12000, 6000};
constexpr int CounterPruneDepth[2] = {3, 2};
constexpr int CounterPruneThreshold[2] = {0, -1000};
constexpr int FollowUpPruneDepth[2] = {3, 2};
constexpr int FollowUpPruneThreshold[2] = {-2000, -4000};

inline bool hasPieces(const Position& pos) {
    for (Color c : {White, Black})
        if (pos.pieces(Knight, c) | pos.pieces(Bishop, c) | pos.pieces(Rook, c) |
            pos.pieces(Queen, c))
            return true;
    return false;
}

}  // namespace

int SearchCore::alphaBeta(int alpha, int beta, int depth, int ply, NodeKind kind) {
    Position& pos = position;
    const bool isRoot = kind == NodeKind::Root;
    const bool allowPruning = kind == NodeKind::Pruned || kind == NodeKind::NoNullMove;

    // 1. This node's principal variation starts empty; the selective depth reaches it.
    pvLength[ply] = 0;
    if (ply > selDepth) selDepth = ply;

    // 2. Horizon: resolve captures. Weak skill levels go on with this node procedure instead
    // (with a stand pat, below).
    if (depth <= 0 && skillLevel.load(std::memory_order_relaxed) > 10)
        return quiescence(alpha, beta, ply);

    // 3. Count the node.
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const bool pvNode = beta - alpha > 1;

    // 4. Away from the root: the stop test, then the cut-offs that need no search.
    if (!isRoot) {
        // 4.1 Stop.
        if (checkStop()) return 0;
        // 4.2 Ply limit: the per-ply tables end here.
        if (ply > MAX_PLY - 2) return pos.inCheck() ? 0 : staticEvaluation(ply);
        // 4.3 Repetition since the last irreversible move is a draw.
        if (pos.repetitions() >= 2) return 0;
        // 4.4 Mate distance: no line from here can beat a mate already found nearer the root.
        const int a = std::max(alpha, matedIn(ply));
        const int b = std::min(beta, mateIn(ply + 1));
        if (a >= b) return a;
    }

    // 5. Transposition table (at the root too): a deep enough entry whose bound decides the
    // window ends a non-PV node; any hit supplies the move to try first.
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

    // 6. Endgame tablebases: an exact win/draw/loss once the position is reset to zero.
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
                    score = tbLossIn(ply);
                    bound = BoundUpper;
                } else if (wdl == 2) {
                    score = tbWinIn(ply);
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

    // 7. Static evaluation; in check it stands for "mated here" and is not used to prune.
    const bool inCheck = pos.inCheck();
    const int staticEval = inCheck ? matedIn(ply) : staticEvaluation(ply);
    evalStack[ply] = staticEval;

    // 8. Pruning before any move is searched, away from mate scores and check.
    if (allowPruning && beta >= -NotMateLimit && beta <= NotMateLimit && !inCheck) {
        // 8.1 Razoring: far below alpha at the horizon, only captures can save the node. A smaller
        // margin sends more nodes straight to quiescence and misses more quiet saves.
        constexpr int RazorMargin = 325;
        if (!pvNode && depth <= 1 && staticEval + RazorMargin < alpha)
            return quiescence(alpha, beta, ply);

        // 8.2 Reverse futility: so far above beta that a shallow search will not bring it down.
        // A smaller margin per ply, or a greater depth, cuts more nodes on the evaluation's
        // word and misses more of the threats it cannot see.
        constexpr int ReverseFutilityDepth = 4;
        constexpr int ReverseFutilityMargin = 85;  // per ply of depth
        if (!pvNode && depth <= ReverseFutilityDepth &&
            staticEval - ReverseFutilityMargin * depth > beta)
            return staticEval;

        // 8.3 Whether either side has a piece other than pawns and king.
        const bool withPieces = hasPieces(pos);

        // 8.4 Futility at shallow depth: hopeless or overwhelming by more than a margin
        // (FutilityMargin, search/alphabeta.h).
        if (!pvNode && withPieces && depth >= 1 && depth <= 3) {
            const int margin = FutilityMargin[depth];
            if (staticEval <= alpha - margin) return quiescence(alpha, beta, ply);
            if (staticEval >= beta + margin) return beta;
        }

        // 8.5 Null move: if passing still fails high, a real move surely would. Pawn endings
        // are left out, where passing may be the only thing that does not lose. The
        // reduction (nullMoveReduction, search/alphabeta.h) trades the cost of the test for
        // how deep it looks at what the free move allows.
        constexpr int NullMoveDepth = 2;
        if (kind != NodeKind::NoNullMove && !pvNode && depth >= NullMoveDepth && withPieces &&
            staticEval >= beta && !ttExact) {
            const int r = nullMoveReduction(depth, staticEval - beta);
            transTable.prefetch(pos.keyAfterNull());
            playNullMove(ply);
            moveStack[ply] = NoMove;
            const int s = -alphaBeta(-beta, -beta + 1, depth - r, ply + 1, NodeKind::Unpruned);
            pos.unmakeNull();
            if (s >= beta) return s <= NotMateLimit ? s : beta;
        }

        // 8.6 ProbCut: a capture that wins enough material and still beats a raised beta at
        // reduced depth makes the node a cut-off. A smaller margin over beta or a deeper
        // reduction makes the proof cheaper and less reliable.
        constexpr int ProbCutDepth = 5;
        constexpr int ProbCutMargin = 100;
        // (Beta is no mate score here: step 8 as a whole is skipped for those, so the raised
        // beta stays within the scores a search returns.)
        constexpr int ProbCutReduction = 4;
        if (!pvNode && depth >= ProbCutDepth) {
            MoveList captures;
            generateTactical(pos, captures);
            const int raisedBeta = beta + ProbCutMargin;
            const int needed = raisedBeta - staticEval;
            for (uint64_t i = 0; i < captures.count; ++i) {
                const Move m = captures[i];
                if (seeBelow(m, needed)) continue;
                prefetchChild(m);
                if (!playMove(m, ply)) continue;
                moveStack[ply] = m;
                pieceStack[ply] = movePiece(m);
                // The same kind as this node: a pruned node's, with or without the null move.
                const int s = -alphaBeta(-raisedBeta, -(raisedBeta - 1), depth - ProbCutReduction,
                                         ply + 1, kind);
                pos.unmakeMove();
                if (s >= raisedBeta) return s;
            }
        }
    }

    // 9. Internal iterative deepening: a PV node without a hash move finds one by a shallow
    // search. A smaller reduction finds a better first move at a higher price.
    constexpr int IidDepth = 5;
    constexpr int IidReduction = 4;
    if (pvNode && ttMove == NoMove && depth >= IidDepth &&
        skillLevel.load(std::memory_order_relaxed) == MaxSkillLevel) {
        alphaBeta(alpha, beta, depth - IidReduction, ply, NodeKind::Unpruned);
        if (pvLength[ply] > 0) ttMove = pv[ply][0];
    }

    // Below the horizon (weak skill levels only; stronger ones hand such nodes to quiescence)
    // the side to move may stand pat on the static evaluation, out of check: a line ends once
    // no move beats standing still, and the material on the board decides its score.
    const bool standsPat = depth <= 0 && !inCheck;
    if (standsPat && staticEval >= beta) {
        transTable.store(pos.key(), ttMove, staticEval, depth, BoundLower, ply);
        return staticEval;
    }

    // 10. Move generation and ordering. Under the horizon a node out of check searches no
    // quiet move at all at negative depths (their late-move limit is none): the stand pat
    // stands for them, and only captures and queen promotions go on. At depth 0 the late-move
    // limit of the table still lets the first quiet move through.
    MoveList& list = moveLists[ply];
    if (standsPat && depth < 0)
        generateTactical(pos, list);
    else
        generateMoves(pos, list, inCheck);
    // The continuation histories of the two moves that led here; none at ply 0, which the
    // shallow search of internal iterative deepening reaches as a non-root node too.
    setContinuation(ply);
    // Root moves left out by the GUI (searchmoves) or already given a line (MultiPV).
    if (ply == 0 && rootFilter) keepAllowedRootMoves(list);
    scoreMoves(list, ttMove, ply);
    // Helper threads vary their move order at depth 1 so that they diverge from the main one.
    if (!isMain && depth == 1 && list.count >= 2)
        std::swap(list.entries[0], list.entries[list.count - 1]);

    // 11. The move loop's state. A node is improving when its evaluation has risen since the
    // same side's last move; the children's killers start afresh.
    const bool improving = !inCheck && ply >= 2 && staticEval > evalStack[ply - 2];
    killers[ply + 1][0] = killers[ply + 1][1] = NoMove;
    int bestScore = matedIn(ply);
    Move nodeBest = ttMove;  // this node's; the member bestMove is the root's answer
    Bound bound = BoundUpper;
    if (standsPat) {
        // Standing pat inside the window is an exact score with an empty line.
        bestScore = staticEval;
        if (staticEval > alpha) {
            alpha = staticEval;
            bound = BoundExact;
        }
    }
    int legalCount = 0;
    int quietCount = 0;
    bool skipQuiets = false;
    Move quietsTried[MAX_MOVES];

    const Color side = pos.side;
    const ContinuationContext cont = continuation[ply];

    // 12. The move loop, best-ordered move first.
    uint64_t ordered = 0;
    for (uint64_t i = 0; i < list.count; ++i) {
        const Move m = pickLoopMove(list, i, ordered);
        const bool quiet = !isTactical(m);
        // 12.1 The move's history, counter-move and follow-up values (0 unless looked up).
        int h = 0, c = 0, f = 0;

        // 12.2 Move pruning, once some move has scored better than being mated within the
        // ply limit.
        if (!isRoot && bestScore > -MateInMaxPly) {
            if (quiet) {
                // 12.2.1 Quiet moves after a pruning test has tripped are skipped. Ordering puts
                // every tactical move before every quiet one, so all the moves left are quiet:
                // the loop can end here.
                if (skipQuiets) break;
                const int piece = movePiece(m), to = moveTo(m);
                h = history[side][moveFrom(m)][to];
                if (cont.counter) c = cont.counter[piece][to];
                if (cont.followUp) f = cont.followUp[piece][to];

                // 12.2.2 History futility and late-move pruning: this move is still searched, the
                // quiet moves after it are not. A smaller margin per ply, a higher history
                // threshold or a smaller LateMoveCount skips more quiet moves, and with them
                // more of the quiet moves that would have saved the node.
                constexpr int QuietPruneDepth = 8;
                constexpr int HistoryFutilityMargin = 90;  // per ply of depth
                if (depth <= QuietPruneDepth) {
                    if (staticEval + HistoryFutilityMargin * depth <= alpha &&
                        h + c + f < HistoryFutilityThreshold[improving])
                        skipQuiets = true;
                    // Below the horizon quiet moves come here only at depth 0 or in check;
                    // the depth-0 limit applies to both.
                    if (quietCount >= LateMoveCount[improving][std::max(depth, 0)])
                        skipQuiets = true;
                }

                // 12.2.3 Continuation-history pruning: moves that have failed in this context.
                // Higher thresholds skip more moves on less evidence.
                if (depth <= CounterPruneDepth[improving] && c < CounterPruneThreshold[improving])
                    continue;
                if (depth <= FollowUpPruneDepth[improving] && f < FollowUpPruneThreshold[improving])
                    continue;
            }

            // 12.2.4 Exchange pruning: moves that lose too much material at shallow depth. The loss
            // allowed grows with depth (with its square for captures, which often lead to
            // more): smaller allowances save nodes and miss more sacrifices.
            constexpr int SeePruneDepth = 8;
            constexpr int SeeQuietMargin = 80;     // per ply of depth
            constexpr int SeeTacticalMargin = 18;  // per square ply of depth
            if (depth <= SeePruneDepth && !inCheck) {
                if (seeBelow(m,
                             quiet ? -SeeQuietMargin * depth : -SeeTacticalMargin * depth * depth))
                    continue;
            }
        }

        // 12.3 The move that led here, for the recapture extension.
        const Move lastMove = pos.undoCount > 0 ? pos.undo[pos.undoCount - 1].move : NoMove;

        // 12.4 Play the move; an illegal one is skipped uncounted.
        if (!playMove(m, ply)) continue;
        ++legalCount;
        if (quiet) quietsTried[quietCount++] = m;
        moveStack[ply] = m;
        pieceStack[ply] = movePiece(m);

        // 12.5 Extensions: a strongly expected quiet move, check evasion, recapture on a PV line.
        // A lower history bar, or more quiet moves allowed it, extends more lines and makes
        // the tree grow.
        constexpr int HistoryExtensionMoves = 4;
        constexpr int HistoryExtensionBar = 10000;
        int extension = 0;
        if ((quietCount <= HistoryExtensionMoves && c >= HistoryExtensionBar &&
             f >= HistoryExtensionBar) ||
            inCheck ||
            (ply < 2 * rootDepth && pvNode && lastMove != NoMove && isCapture(lastMove) &&
             moveTo(m) == moveTo(lastMove)))
            extension = 1;
        const int newDepth = depth - 1 + extension;

        // 12.6 Principal-variation search with late-move reductions. Larger reductions search
        // deeper in the same time and overlook more of the late moves that matter; a move
        // with a good history, or a killer, is reduced less.
        constexpr int LmrDepth = 3;
        constexpr int LmrHistoryStep = 5000;  // history sum per ply of reduction
        constexpr int LmrHistoryPlies = 2;    // most plies history adds or takes away
        int s;
        if (legalCount == 1) {
            s = -alphaBeta(-beta, -alpha, newDepth, ply + 1, NodeKind::Pruned);
        } else {
            int r = 0;
            if (depth >= LmrDepth && quiet) {
                r = reductionTable[std::min(depth, 63)][std::min(legalCount, 63)];
                if (m == killers[ply][0] || m == killers[ply][1]) r -= 1;
                r -= std::clamp((h + c + f) / LmrHistoryStep, -LmrHistoryPlies, LmrHistoryPlies);
                if (r >= newDepth)
                    r = newDepth - 1;
                else if (r < 0)
                    r = 0;
            }
            s = -alphaBeta(-alpha - 1, -alpha, newDepth - r, ply + 1, NodeKind::Pruned);
            if (s > alpha && r > 0)
                s = -alphaBeta(-alpha - 1, -alpha, newDepth, ply + 1, NodeKind::Pruned);
            if (s > alpha && s < beta)
                s = -alphaBeta(-beta, -alpha, newDepth, ply + 1, NodeKind::Pruned);
        }

        // 12.7 Take the move back; a stopped search leaves the table and the line alone.
        pos.unmakeMove();
        if (stopping()) return 0;

        // 12.8 A better score raises alpha and the line; one at beta cuts, and a quiet move
        // that cuts teaches the ordering tables.
        if (s > bestScore) {
            bestScore = s;
            if (s > alpha) {
                alpha = s;
                nodeBest = m;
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

    // 13. No legal move: mate or stalemate. The fifty-move rule draws only a position with
    // moves. A node that stands pat may have made no move because none beat standing still:
    // its score is the stand pat (a stalemate there goes unnoticed, as in quiescence).
    int result;
    if (legalCount == 0 && !standsPat)
        result = inCheck ? matedIn(ply) : 0;
    else
        result = pos.fifty >= 100 ? 0 : bestScore;

    // 14. Store the result, unless the root was searched over some of its moves only: that
    // says nothing certain about the position.
    if (ply != 0 || !rootFilter) transTable.store(pos.key(), nodeBest, result, depth, bound, ply);
    return result;
}
