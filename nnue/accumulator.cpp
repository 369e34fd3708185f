/*
 * Builds the sums of weight rows for both perspectives, by either of two routes. featureChangesOf
 * lists the pieces a move takes away and puts down, and update applies their rows to the parent's
 * sums; refresh starts from the biases and adds one row per occupied square. Both routes end in
 * applyRows, whose Vector flag the four public functions at the end fix to true or false. Because
 * the additions wrap, their order does not affect the result.
 */
#include "nnue/accumulator.h"

#include <cstring>

#include "board/bitops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where king and rook stand after castling: g1/f1 short, c1/d1 long (rank 8 for Black).
constexpr int kingTarget(Color c, bool isShort) {
    // Squares count from a8 = 0, so rank 1 starts at 56: White's short castling gives 56 + 6 = 62
    // (g1), Black's gives 6 (g8).
    return (c == White ? 56 : 0) + (isShort ? 6 : 2);
}
constexpr int rookTarget(Color c, bool isShort) {
    return (c == White ? 56 : 0) + (isShort ? 5 : 3);
}

const int16_t* weightRow(const Network& net, Color perspective, const FeatureChange& change) {
    // Rows lie end to end, NETWORK_HIDDEN values each; the same piece and square are looked up
    // separately for each perspective.
    return net.w1 + size_t(featureIndex(perspective, change.piece, change.square)) * NETWORK_HIDDEN;
}

// child = parent + the added rows - the removed rows, in wrapping 16-bit arithmetic.
template <int Added, int Removed>
void applyRowsPortable(const int16_t* parent, const int16_t* const* add, const int16_t* const* sub,
                       int16_t* child) {
    for (int i = 0; i < NETWORK_HIDDEN; ++i) {
        // Working in uint16_t wraps just as the vector instructions do: 32767 + 1 becomes -32768
        // in both.
        uint16_t v = static_cast<uint16_t>(parent[i]);
        for (int a = 0; a < Added; ++a)
            v = static_cast<uint16_t>(v + static_cast<uint16_t>(add[a][i]));
        for (int r = 0; r < Removed; ++r)
            v = static_cast<uint16_t>(v - static_cast<uint16_t>(sub[r][i]));
        child[i] = static_cast<int16_t>(v);
    }
}

#if defined(__SSE2__)
template <int Added, int Removed>
void applyRowsVector(const int16_t* parent, const int16_t* const* add, const int16_t* const* sub,
                     int16_t* child) {
    // Each step handles eight values, so NETWORK_HIDDEN must be a multiple of 8 or the last one
    // would run past the arrays. A block is loaded before it is stored, which lets child be the
    // same array as parent.
    for (int i = 0; i < NETWORK_HIDDEN; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(parent + i));
        for (int a = 0; a < Added; ++a)
            v = _mm_add_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(add[a] + i)));
        for (int r = 0; r < Removed; ++r)
            v = _mm_sub_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub[r] + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(child + i), v);
    }
}
#endif

template <bool Vector, int Added, int Removed>
void applyRows(const int16_t* parent, const int16_t* const* add, const int16_t* const* sub,
               int16_t* child) {
#if defined(__SSE2__)
    // Without SSE2 this line is gone and both settings of Vector run the portable loop.
    if constexpr (Vector) return applyRowsVector<Added, Removed>(parent, add, sub, child);
#endif
    applyRowsPortable<Added, Removed>(parent, add, sub, child);
}

template <bool Vector>
void update(const Network& net, const Accumulator& parent, const FeatureChanges& changes,
            Accumulator& child) {
    for (Color perspective : {White, Black}) {
        const int16_t* add[2];
        const int16_t* sub[2];
        for (int a = 0; a < changes.addedCount; ++a)
            add[a] = weightRow(net, perspective, changes.added[a]);
        for (int r = 0; r < changes.removedCount; ++r)
            sub[r] = weightRow(net, perspective, changes.removed[r]);
        const int16_t* from = parent.values[perspective];
        int16_t* to = child.values[perspective];
        // Every kind of move is one of these: null; quiet or promotion; capture; castling.
        switch (changes.addedCount * 4 + changes.removedCount) {
        // The case is added * 4 + removed: a quiet move gives 1 * 4 + 1 = 5, a capture 1 * 4 + 2 =
        // 6, castling 2 * 4 + 2 = 10.
        case 0: std::memcpy(to, from, sizeof child.values[perspective]); break;
        case 5: applyRows<Vector, 1, 1>(from, add, sub, to); break;
        case 6: applyRows<Vector, 1, 2>(from, add, sub, to); break;
        case 10: applyRows<Vector, 2, 2>(from, add, sub, to); break;
        default: {
            // No move gives another count; applied one row at a time all the same.
            std::memcpy(to, from, sizeof child.values[perspective]);
            // From here the child is both source and destination, so the copy above has to come
            // first.
            for (int a = 0; a < changes.addedCount; ++a)
                applyRows<Vector, 1, 0>(to, &add[a], sub, to);
            for (int r = 0; r < changes.removedCount; ++r)
                applyRows<Vector, 0, 1>(to, add, &sub[r], to);
        }
        }
    }
}

template <bool Vector>
void refresh(const Network& net, const Position& pos, Accumulator& out) {
    for (Color perspective : {White, Black}) {
        int16_t* values = out.values[perspective];
        std::memcpy(values, net.b1, sizeof out.values[perspective]);
        for (Bitboard b = pos.occupancy(); b;) {
            const Square s = popSquare(b);
            const int16_t* row = weightRow(net, perspective, {pos.board[s], s});
            // The null list of removed rows is never read, since Removed is 0.
            applyRows<Vector, 1, 0>(values, &row, nullptr, values);
        }
    }
}

}  // namespace

FeatureChanges featureChangesOf(const Position& pos, Move m) {
    FeatureChanges changes;
    const Color c = pos.side;
    const int from = moveFrom(m), to = moveTo(m);
    const Piece piece = movePiece(m), captured = moveCaptured(m), promotion = movePromotion(m);
    auto remove = [&changes](Piece p, int s) {
        changes.removed[changes.removedCount++] = {p, Square(s)};
    };
    auto add = [&changes](Piece p, int s) { changes.added[changes.addedCount++] = {p, Square(s)}; };

    // Chess960 castling is the king taking its own rook; both go to their castled squares.
    if (pieceKind(piece) == King && pos.board[to] == (Rook | c)) {
        // The target is the rook's square, so its side of the king decides. A rook already on its
        // castled square is removed and added again, which cancels out. Returning early keeps the
        // rook from being counted as a capture.
        const bool isShort = to > from;
        remove(piece, from);
        remove(Rook | c, to);
        add(piece, kingTarget(c, isShort));
        add(Rook | c, rookTarget(c, isShort));
        return changes;
    }
    // A promotion removes the pawn but adds the new piece. En passant, a White pawn landing on d6
    // (19) removes the pawn on 19 + 8 = 27, d5.
    remove(piece, from);
    add(promotion ? promotion : piece, to);
    // Only an en-passant capture lands on the en-passant square; its pawn is beside it.
    if (captured) remove(captured, to != pos.ep ? to : c == White ? to + 8 : to - 8);
    if (m == CastleMoves[c][0] || m == CastleMoves[c][1]) {
        const bool isShort = m == CastleMoves[c][0];
        // The king's step is already listed above, so only the rook is missing: White's short
        // castling takes it from 56 + 7 = 63 to 61.
        remove(Rook | c, (c == White ? 56 : 0) + (isShort ? 7 : 0));
        add(Rook | c, rookTarget(c, isShort));
    }
    return changes;
}

void refreshAccumulator(const Network& net, const Position& pos, Accumulator& out) {
    refresh<true>(net, pos, out);
}

void updateAccumulator(const Network& net, const Accumulator& parent, const FeatureChanges& changes,
                       Accumulator& child) {
    update<true>(net, parent, changes, child);
}

// The fuzz target for network files compares this result with refreshAccumulator's and aborts on
// any difference, so the two loops must change together.
void refreshAccumulatorPortable(const Network& net, const Position& pos, Accumulator& out) {
    refresh<false>(net, pos, out);
}

void updateAccumulatorPortable(const Network& net, const Accumulator& parent,
                               const FeatureChanges& changes, Accumulator& child) {
    update<false>(net, parent, changes, child);
}
