// The network's first layer kept up to date move by move: an accumulator holds, for each
// perspective, the hidden layer's sums before the activation. A move changes at most four
// inputs, so a child's accumulator is its parent's plus a few weight rows.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "nnue/network.h"

struct Accumulator {
    alignas(64) int16_t values[2][NETWORK_HIDDEN];  // by perspective: White, Black
};

// A piece that arrives on or leaves a square.
struct FeatureChange {
    Piece piece;
    Square square;
};

// What a move does to the inputs. A quiet move or a promotion takes one piece away and puts
// one down; a capture takes a second piece away (from beside the target square en passant);
// castling moves king and rook. A null move changes nothing.
struct FeatureChanges {
    uint8_t addedCount = 0;
    uint8_t removedCount = 0;
    FeatureChange added[2];
    FeatureChange removed[2];
};

// The changes m makes, read from the position before it is played; m is a pseudo-legal move
// of that position, in either castling form.
FeatureChanges featureChangesOf(const Position& pos, Move m);

// The accumulator from scratch: the biases plus the row of every piece on the board.
void refreshAccumulator(const Network& net, const Position& pos, Accumulator& out);

// The child's accumulator from the parent's and the move's changes.
void updateAccumulator(const Network& net, const Accumulator& parent, const FeatureChanges& changes,
                       Accumulator& child);

// The same arithmetic without vector instructions; the results are identical on every build.
void refreshAccumulatorPortable(const Network& net, const Position& pos, Accumulator& out);
void updateAccumulatorPortable(const Network& net, const Accumulator& parent,
                               const FeatureChanges& changes, Accumulator& child);
