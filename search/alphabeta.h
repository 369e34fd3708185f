// Fixed tables and formulas of the alpha-beta node procedure (SearchCore::alphaBeta).
#pragma once

// Margins of the shallow futility test, by depth 1..3: smaller margins prune more nodes on
// the static evaluation alone and miss more of what a shallow search would find.
extern const int FutilityMargin[4];

// Quiet moves searched before the rest are skipped, by [improving][depth 0..8]: smaller
// counts search fewer quiet moves and miss more quiet resources.
extern const int LateMoveCount[2][9];

// Null-move depth reduction: deeper nodes and larger surpluses over beta reduce more. A larger
// reduction makes the test cheaper and blinder to what the opponent's free move threatens.
inline int nullMoveReduction(int depth, int evalMargin) {
    constexpr int BaseReduction = 4;
    constexpr int DepthPerPly = 6;       // one more ply for every 6 plies of depth
    constexpr int SurplusPerPly = 200;   // and for every 200 over beta,
    constexpr int SurplusMostPlies = 3;  // up to 3
    int surplus = evalMargin / SurplusPerPly;
    return depth / DepthPerPly + BaseReduction +
           (surplus < SurplusMostPlies ? surplus : SurplusMostPlies);
}
