#include "control/wdl.h"

#include <algorithm>
#include <cmath>

#include "search/core.h"
#include "search/score.h"

// Fitted by
//   xz -dc ../shared/tuning/positions.fen.xz > /tmp/positions.fen
//   ./build/drelva-util wdl /tmp/positions.fen
// on the quiescence scores of the nine tenths of the positions that are not held out.
// Held-out log-loss 0.734924 (always predicting the training shares of wins, draws and
// losses: 1.085089).
const WdlModel BuiltInWdlModel = {{333.677, -695.245, 606.416}, {170.939, -417.022, 498.200}};

// Fitted alike on the built-in network's quiescence scores:
//   ./build/drelva-util wdl /tmp/positions.fen --eval network
// Held-out log-loss 0.698497 (the classical model on the same scores: 0.708739).
const WdlModel NetworkWdlModel = {{382.209, -656.772, 504.525}, {143.991, -205.404, 292.904}};

WdlProbabilities wdlProbabilities(const WdlModel& model, double score, int material) {
    const double x = std::clamp(material, 0, WDL_MATERIAL_MAX) / double(WDL_MATERIAL_MAX);
    // A negative offset would let win and loss overlap; a spread below one pawn-hundredth is
    // no spread at all. Fitted models lie far inside both bounds.
    const double a = std::max(0.0, model.a[0] + (model.a[1] + model.a[2] * x) * x);
    const double b = std::max(1.0, model.b[0] + (model.b[1] + model.b[2] * x) * x);
    const double win = 1 / (1 + std::exp(-(score - a) / b));
    const double loss = 1 / (1 + std::exp(-(-score - a) / b));
    return {win, std::max(0.0, 1 - win - loss), loss};
}

Wdl wdlPerMille(int score, int material, const WdlModel& model) {
    // Tablebase results lie in a band of their own above every evaluation, mates above them.
    if (score >= tbWinIn(MAX_PLY)) return {1000, 0, 0};
    if (score <= tbLossIn(MAX_PLY)) return {0, 0, 1000};
    const WdlProbabilities p = wdlProbabilities(model, score, material);
    const int win = int(std::lround(p.win * 1000));
    const int loss = std::min(int(std::lround(p.loss * 1000)), 1000 - win);
    return {win, 1000 - win - loss, loss};
}
