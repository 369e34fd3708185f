#include "control/strength.h"

#include <chrono>
#include <cmath>

#include "board/random.h"

namespace {

// The weakening at the measured levels (README) and below them, where it is extrapolated:
// the node budget of a move and the error of its choice. Levels in between interpolate the
// budget geometrically and the error linearly. The budget grows fastest near the top, where
// the reference scale asks for more to gain the same.
struct LevelAnchor {
    int32_t elo;
    double nodes;
    double errorCp;
};
constexpr LevelAnchor Anchors[] = {
    {800, 80, 560},   {1000, 450, 170},  {1200, 2000, 100}, {1400, 4500, 65},
    {1550, 7000, 52}, {1700, 15000, 34}, {1850, 60000, 16}, {2000, 120000, 0},
};
constexpr int AnchorCount = int(sizeof Anchors / sizeof Anchors[0]);
static_assert(Anchors[0].elo == MIN_ELO && Anchors[AnchorCount - 1].elo == MAX_ELO,
              "the anchors span the UCI_Elo range");

}  // namespace

StrengthLevel strengthForElo(int32_t elo) {
    if (elo <= MIN_ELO) return {uint64_t(Anchors[0].nodes), int32_t(Anchors[0].errorCp)};
    for (int i = 1; i < AnchorCount; ++i) {
        const LevelAnchor& low = Anchors[i - 1];
        const LevelAnchor& high = Anchors[i];
        if (elo > high.elo) continue;
        const double t = double(elo - low.elo) / double(high.elo - low.elo);
        const double nodes = low.nodes * std::pow(high.nodes / low.nodes, t);
        const double error = low.errorCp + (high.errorCp - low.errorCp) * t;
        return {uint64_t(std::lround(nodes)), int32_t(std::lround(error))};
    }
    const LevelAnchor& top = Anchors[AnchorCount - 1];
    return {uint64_t(top.nodes), int32_t(top.errorCp)};
}

uint64_t clockSeed() {
    using namespace std::chrono;
    uint64_t state = uint64_t(system_clock::now().time_since_epoch().count()) ^
                     uint64_t(steady_clock::now().time_since_epoch().count());
    return nextRandom(state);
}

int pickLevelMove(const int32_t* scores, int count, int32_t errorCp, uint64_t& state) {
    int chosen = 0;
    int64_t chosenTotal = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t bonus = errorCp > 0 ? int64_t(nextRandom(state) % uint64_t(errorCp)) : 0;
        const int64_t total = int64_t(scores[i]) + bonus;
        if (i == 0 || total > chosenTotal) {
            chosen = i;
            chosenTotal = total;
        }
    }
    return chosen;
}
