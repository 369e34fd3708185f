// The win/draw/loss estimate of a score, shown with the info lines when UCI_ShowWDL is on.
//
// A score s (side to move's view) wins with probability sigma((s - a) / b) and loses with
// sigma((-s - a) / b); the draw takes the rest. The offset a (how much a win needs) and the
// spread b both depend on the material left, as quadratics in x = material / 64: with queens
// and rooks on, an advantage converts more often, in a bare pawn ending less. The built-in
// coefficients are fitted to game results by `drelva-util wdl`.
#pragma once

// Knights and bishops 3, rooks 5, queens 10 for both sides together, as Position counts it:
// 64 in the start position. More (after promotions) counts as 64.
constexpr int WDL_MATERIAL_MAX = 64;

struct WdlModel {
    double a[3];  // offset: a[0] + a[1] x + a[2] x^2
    double b[3];  // spread, alike
};

// The network's scores spread differently from the classical evaluation's, so each has its
// own fit; the info lines use the model of the evaluation the search ran with.
extern const WdlModel BuiltInWdlModel;  // the classical evaluation
extern const WdlModel NetworkWdlModel;

struct WdlProbabilities {
    double win, draw, loss;
};

// The model's probabilities for a score and the material of both sides (no mate scores).
WdlProbabilities wdlProbabilities(const WdlModel& model, double score, int material);

struct Wdl {
    int win, draw, loss;  // per mille, summing to 1000
};

// The estimate shown to the GUI: the model's probabilities in per mille, the draw taking what
// the rounding leaves. Mate scores and tablebase results are certain: 1000 0 0 or 0 0 1000.
Wdl wdlPerMille(int score, int material, const WdlModel& model = BuiltInWdlModel);
