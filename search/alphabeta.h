// Fixed tables and formulas of the alpha-beta node procedure (Search::alphaBeta).
#pragma once

// Scores within this bound are not mates; pruning that compares with beta needs one.
constexpr int NotMateLimit = 32716;

// Margins of the shallow futility test, by depth 1..3.
extern const int FutilityMargin[4];

// Quiet moves searched before the rest are skipped, by [improving][depth 0..8].
extern const int LateMoveCount[2][9];

// Null-move depth reduction: deeper nodes and larger surpluses over beta reduce more.
inline int nullMoveReduction(int depth, int evalMargin) {
    int surplus = evalMargin / 200;
    return depth / 6 + 4 + (surplus < 3 ? surplus : 3);
}
