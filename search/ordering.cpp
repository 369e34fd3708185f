// Move ordering: the hash move first, then captures and promotions by victim and attacker,
// then the killers, then the quiet moves by their history.
#include "search/ordering.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Moves history values toward +-16384: the step is 32 b, damped by the value already there.
inline void applyBonus(int32_t& v, int b) { v += 32 * b - v * std::abs(b) / 512; }

inline uint64_t entryBits(const MoveEntry& e) {
    uint64_t bits;
    std::memcpy(&bits, &e, sizeof bits);
    return bits;
}
inline void setEntryBits(MoveEntry& e, uint64_t bits) { std::memcpy(&e, &bits, sizeof bits); }

}  // namespace

void SearchCore::scoreMoves(MoveList& list, Move ttMove, int ply) {
    const Color side = position.side;
    const ContinuationContext cont = continuation[ply];
    for (uint64_t i = 0; i < list.count; ++i) {
        const Move m = list.entries[i].move;
        if (m == ttMove) {
            list.entries[i].score = TtMoveScore;
            std::swap(list.entries[i], list.entries[0]);
        } else if (isTactical(m)) {
            list.entries[i].score =
                TacticalBaseScore +
                10 * (PieceValue[moveCaptured(m)] + PieceValue[movePromotion(m)]) -
                PieceValue[movePiece(m)];
        } else if (m == killers[ply][0] || m == killers[ply][1]) {
            list.entries[i].score = KillerScore;
        } else {
            const int piece = movePiece(m), to = moveTo(m);
            int32_t score = 100 * history[side][moveFrom(m)][to];
            if (cont.counter) score += cont.counter[piece][to];
            if (cont.followUp) score += cont.followUp[piece][to];
            list.entries[i].score = score;
        }
    }
}

Move SearchCore::pickNextMove(MoveList& list, uint64_t i) {
    if (i == 0 && list.entries[0].score == TtMoveScore) return list.entries[0].move;
    // Each entry that beats the running best trades places with it; the running best is
    // kept in a local and written back to entry i at the end, which gives the same order.
    // Which entry wins a comparison is as good as random to the branch predictor, so the
    // trade is done without a branch: an entry is one 64-bit word, its score in the upper
    // half, and every entry behind i is written back, traded or not.
    static_assert(sizeof(MoveEntry) == 8 && offsetof(MoveEntry, score) == 4, "move, then score");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the score is the upper half");
    MoveEntry* entries = list.entries;
    uint64_t best = entryBits(entries[i]);
    for (uint64_t j = i + 1; j < list.count; ++j) {
        const uint64_t candidate = entryBits(entries[j]);
        const uint64_t better = -uint64_t(int32_t(candidate >> 32) > int32_t(best >> 32));
        const uint64_t swap = (candidate ^ best) & better;
        setEntryBits(entries[j], candidate ^ swap);
        best ^= swap;
    }
    setEntryBits(entries[i], best);
    return Move(best);
}

void SearchCore::updateCutoff(Move m, const Move* quietsTried, int quietCount, int depth, int ply) {
    // Near the root the continuation histories lack their predecessors; only killers learn.
    if (ply > 2) {
        const int bonus = std::min(depth * depth, 400);
        const Color side = position.side;
        const ContinuationContext cont = continuation[ply];
        for (int k = 0; k < quietCount; ++k) {
            const Move q = quietsTried[k];
            const int b = q == m ? bonus : -bonus;
            const int piece = movePiece(q), to = moveTo(q);
            applyBonus(history[side][moveFrom(q)][to], b);
            if (cont.counter) applyBonus(cont.counter[piece][to], b);
            if (cont.followUp) applyBonus(cont.followUp[piece][to], b);
        }
    }
    if (killers[ply][0] != m) {
        killers[ply][1] = killers[ply][0];
        killers[ply][0] = m;
    }
}
