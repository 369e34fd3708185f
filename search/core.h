// What the tree search of one thread owns: its position, the per-ply and move-ordering
// tables, the node counters, the limits and the node procedures that use them, the stop test
// among them. Search control builds the per-thread Search object (control/search.h) on this
// record and adds the thread hand-off and the root loop.
#pragma once
#include <atomic>
#include <cstring>
#include <memory>

#include "board/position.h"
#include "eval/evaluate.h"
#include "nnue/accumulator.h"
#include "search/limits.h"
#include "search/score.h"
#include "search/transposition.h"

constexpr int MAX_PLY = 128;
constexpr int STACK_SIZE = 132;

// Most principal variations a MultiPV search reports.
constexpr int MAX_MULTIPV = 256;

// The Skill Level of full strength; lower levels cap the depth and switch off parts of the
// search.
constexpr int MaxSkillLevel = 20;

static_assert(MateInMaxPly == mateIn(MAX_PLY), "the mate band of the output is the ply limit's");

// Longest time a stop waits for the main thread's first iteration to end (checkStop).
constexpr uint32_t FirstIterationHoldMs = 100;

// flags bits
enum : uint8_t { StopRequested = 1, StopByLimit = 2, LimitedSearch = 4, InfiniteSearch = 8 };
constexpr uint8_t StopBits = StopRequested | StopByLimit;

// The continuation-history rows a node scores its quiet moves in, by [piece][to square]: the
// counter-move row of the move one ply up and the follow-up row of the move two plies up.
// A row is null where there is no such move, or it was a null move.
struct ContinuationContext {
    int32_t (*counter)[64];
    int32_t (*followUp)[64];
};

// What a call of alphaBeta asks its node for. Whether the node is a PV node follows from its
// window (wider than a null window), as principal-variation search sets it.
enum class NodeKind : uint8_t {
    Root,        // ply 0 of an iteration: no stop test, no cut-off before the moves, no pruning
    Pruned,      // any other node: every pruning step may end it early
    NoNullMove,  // pruned, but without the null move (for tests of that step)
    Unpruned,    // no pruning before the move loop: the reply to a null move, and internal
                 // iterative deepening's shallow search
};

// The network's accumulator of one ply of the current line. A move marks the child's as not
// computed and notes what it changes; the evaluation brings it up to date from the nearest
// computed ancestor, so that nodes never evaluated cost no update.
struct NetworkPly {
    Accumulator accumulator;
    FeatureChanges changes;
    bool computed;
};

struct SearchCore {
    std::atomic<uint64_t> nodes{0};
    std::atomic<uint64_t> tbHits{0};
    std::atomic<uint8_t> flags{0};
    int32_t rootDepth = 0;
    int32_t probeDepth = 0;
    int32_t selDepth = 0;
    MoveList moveLists[MAX_PLY];
    Move pv[MAX_PLY][MAX_PLY];
    int32_t pvLength[MAX_PLY];
    Move killers[MAX_PLY][2];
    int32_t history[2][64][64];
    Move moveStack[STACK_SIZE];
    uint8_t pieceStack[STACK_SIZE];
    int32_t evalStack[STACK_SIZE];
    int32_t counterMoveHistory[14][64][14][64];
    int32_t followUpHistory[14][64][14][64];
    int32_t reductionTable[64][64];
    ContinuationContext continuation[MAX_PLY];  // of the node at each ply (setContinuation)
    std::unique_ptr<AttackMaps> attackMaps;
    bool useNetwork = false;  // this search evaluates with the network (beginEvaluation)
    NetworkPly networkStack[STACK_SIZE];
    bool isMain = false;
    Position position;
    std::atomic<int32_t> skillLevel{MaxSkillLevel};
    // Root moves set aside at ply 0: those outside "go searchmoves" (none listed: all allowed)
    // and, in a MultiPV search, the first moves of the lines already found at this depth.
    bool rootFilter = false;
    int32_t searchMoveCount = 0;
    Move searchMoves[MAX_MOVES];
    int32_t rootExcludedCount = 0;
    Move rootExcluded[MAX_MULTIPV];
    bool holdStops = false;  // own thread only
    SearchLimits limits;
    std::atomic<uint32_t> searchStart{0};  // tick at the start (or the ponderhit) of the search
    uint64_t checkCounter = 1023;          // the clock is read every 1024th node
    std::atomic<bool> abortSearch{false};  // a worker's search ends at its next node
    uint64_t levelNodeLimit = 0;  // the node budget of a search at an Elo level, 0 when none

    bool rootMoveAllowed(Move m) const;
    void keepAllowedRootMoves(MoveList& list) const;  // drops the others, keeping the order
    // While holdStops is set (the main thread's first iteration, for a short while at most)
    // no stop bit ends the search.
    bool stopping() const {
        return (flags.load(std::memory_order_relaxed) & StopBits) != 0 && !holdStops;
    }
    void raiseFlags(uint8_t bits) { flags.fetch_or(bits, std::memory_order_relaxed); }
    // Whether no limit but a stop ends the search: an infinite go, a ponder search until its
    // ponderhit, and every worker.
    bool openEnded() const {
        return limits.infinite || (flags.load(std::memory_order_relaxed) & InfiniteSearch);
    }
    // The stop test of every node: true when the search must end, by a stop, an abort, the
    // node limit or the hard time limit.
    bool checkStop();

    // Fills continuation[ply] from the moves on the stacks above ply, once per node; move
    // ordering, the move loop and the cut-off update read it from there.
    void setContinuation(int ply) {
        const Move m1 = ply >= 1 ? moveStack[ply - 1] : NoMove;
        const Move m2 = ply >= 2 ? moveStack[ply - 2] : NoMove;
        continuation[ply] = {
            m1 != NoMove ? counterMoveHistory[pieceStack[ply - 1]][moveTo(m1)] : nullptr,
            m2 != NoMove ? followUpHistory[pieceStack[ply - 2]][moveTo(m2)] : nullptr};
    }

    // The evaluation of the coming search: the network when the Use NNUE option is on and the
    // search is not one of the weakened levels (classicalOnly), whose calibration is on the
    // classical evaluation. Also sets up the root's accumulator from the position.
    void beginEvaluation(bool classicalOnly);
    // The static evaluation of the node at ply, the side to move's view: every static score
    // of the search comes from here.
    int staticEvaluation(int ply) {
        if (!useNetwork) return evaluate(*attackMaps, position);
        return networkEvaluation(ply);
    }
    int networkEvaluation(int ply);
    // The search's own make-move: the child's accumulator learns what m changes.
    bool playMove(Move m, int ply) {
        if (useNetwork) {
            NetworkPly& child = networkStack[ply + 1];
            child.changes = featureChangesOf(position, m);
            child.computed = false;
        }
        return position.makeMove(m);
    }
    void playNullMove(int ply) {
        if (useNetwork) {
            networkStack[ply + 1].changes = FeatureChanges();
            networkStack[ply + 1].computed = false;
        }
        position.makeNull();
    }

    int alphaBeta(int alpha, int beta, int depth, int ply, NodeKind kind);
    int quiescence(int alpha, int beta, int ply);
    void scoreMoves(MoveList& list, Move ttMove, int ply);
    Move pickNextMove(MoveList& list, uint64_t i);
    void updateCutoff(Move m, const Move* quietsTried, int quietCount, int depth, int ply);
    // Move i of a move loop, its child's table and pawn entries on their way from memory while
    // the move is tested and made. Once the first move has not cut, the node is likely to
    // search the next one too: it is picked now as well, so that its entries load while move
    // i's subtree is searched. The scores do not change during a loop, so picking early gives
    // the same order. `ordered` (0 before the loop) counts the entries already in their final
    // order, and with their prefetches issued.
    __attribute__((always_inline)) Move pickLoopMove(MoveList& list, uint64_t i,
                                                     uint64_t& ordered) {
        if (i >= ordered) {
            pickNextMove(list, i);
            ordered = i + 1;
            prefetchChild(list.entries[i].move);
        }
        if (i >= 1 && i + 1 < list.count) {
            pickNextMove(list, i + 1);
            ordered = i + 2;
            prefetchChild(list.entries[i + 1].move);
        }
        return list.entries[i].move;
    }
    // Starts loading what the child of m reads first, its table entry and (when m changes
    // the pawns) its pawn-table entry, so that both are in the cache by the time it probes.
    // A prefetch is no side effect to the compiler: a call that was not inlined would count
    // as one without effect and be dropped, hence always_inline.
    __attribute__((always_inline)) void prefetchChild(Move m) const {
        transTable.prefetch(position.keyAfter(m));
        // An entry of 88 bytes may straddle two cache lines.
        if (const PawnEntry* entry = position.pawnEntryAfter(m)) {
            __builtin_prefetch(entry);
            __builtin_prefetch(reinterpret_cast<const char*>(entry) + sizeof(PawnEntry) - 1);
        }
    }
    int seeMove(Move m) const;
    // seeMove(m) < threshold, without playing the exchange out when the bounds decide it:
    // the exchange never gains more than the first capture takes, nor loses more than the
    // piece then standing on the square besides.
    bool seeBelow(Move m, int threshold) const;
    // Row ply of the triangular principal variation becomes m followed by the child's row.
    void updatePv(int ply, Move m) {
        pv[ply][0] = m;
        std::memcpy(&pv[ply][1], &pv[ply + 1][0], sizeof(Move) * pvLength[ply + 1]);
        pvLength[ply] = pvLength[ply + 1] + 1;
    }
    void clearOrderingTables();  // ucinewgame: killers, histories, stacks, pvLength

protected:
    // Only a Search object is built on this record. The tables are left as the Search
    // object's fresh pages bring them: zero.
    SearchCore();
    ~SearchCore() = default;
};
