// The search core's own state: an idle record with its late-move reduction table, the
// clearing of the ordering tables between games, the root-move filter and the node stop test.
#include "search/core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/bitops.h"
#include "board/pages.h"
#include "nnue/inference.h"
#include "search/score.h"

// The per-ply and ordering tables, the reduction table's row and column 0 and the pawn table
// are zero already: the Search object and the pawn table come in fresh pages.
SearchCore::SearchCore() : attackMaps(std::make_unique<AttackMaps>()) {
    // Setting the count of every move list to 0 has touched a page of each; they hold only
    // zeros, so the pages can go back until the search reaches those plies.
    zeroPages(moveLists, sizeof moveLists);

    // Late moves at depth i with move number j are reduced by about ln(i) * ln(j) / 2.25 plies;
    // the 0.75 rounds up late, so the first few moves at shallow depth are never reduced.
    for (int i = 1; i < 64; ++i)
        for (int j = 1; j < 64; ++j)
            reductionTable[i][j] = int(std::log(double(i)) * std::log(double(j)) / 2.25 + 0.75);
}

void SearchCore::clearOrderingTables() {
    std::memset(killers, 0, sizeof killers);
    std::memset(history, 0, sizeof history);
    std::memset(moveStack, 0, sizeof moveStack);
    std::memset(pieceStack, 0, sizeof pieceStack);
    std::memset(evalStack, 0, sizeof evalStack);
    std::memset(pvLength, 0, sizeof pvLength);
    // The two largest tables are handed back to the system rather than written, so that a
    // new game with many threads does not make every one of them resident.
    zeroPages(counterMoveHistory, sizeof counterMoveHistory);
    zeroPages(followUpHistory, sizeof followUpHistory);
}

bool SearchCore::rootMoveAllowed(Move m) const {
    for (int32_t i = 0; i < rootExcludedCount; ++i)
        if (rootExcluded[i] == m) return false;
    if (searchMoveCount == 0) return true;
    for (int32_t i = 0; i < searchMoveCount; ++i)
        if (searchMoves[i] == m) return true;
    return false;
}

void SearchCore::keepAllowedRootMoves(MoveList& list) const {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < list.count; ++i)
        if (rootMoveAllowed(list[i])) list.entries[kept++] = list.entries[i];
    list.count = kept;
}

bool SearchCore::checkStop() {
    constexpr auto r = std::memory_order_relaxed;
    if (stopping()) return true;
    if (abortSearch.load(r)) {
        raiseFlags(StopByLimit);
        return true;
    }
    // A stop that comes during the main thread's first iteration waits for its end, so that
    // the answer is a searched move, but only so long: on a machine that starves the search
    // thread even that iteration could take a while.
    if (holdStops && (flags.load(r) & StopBits) &&
        getTickCount() - searchStart.load(r) >= FirstIterationHoldMs) {
        holdStops = false;
        return true;
    }
    // An Elo level's budget ends its search in every mode, infinite and ponder included.
    if (levelNodeLimit != 0 && nodes.load(r) >= levelNodeLimit) raiseFlags(StopByLimit);
    const bool infinite = openEnded();
    const uint32_t depthLimit = limits.depthLimit;
    const uint32_t nodeLimit = limits.nodeLimit;
    if (!infinite && depthLimit == 0 && nodeLimit != 0) {
        // A node-limited search never reads the clock.
        if (nodes.load(r) >= nodeLimit) raiseFlags(StopByLimit);
        return stopping();
    }
    checkCounter = (checkCounter + 1) % 1024;
    if (checkCounter != 0) return stopping();

    uint32_t elapsed = getTickCount() - searchStart.load(r);
    // The clock never interrupts the first iteration: it is tiny at every level, and
    // finishing it means the answer is a searched move even with a budget of 0 ms.
    if ((flags.load(r) & LimitedSearch) && !infinite && depthLimit == 0 && nodeLimit == 0 &&
        rootDepth > 1 && elapsed >= limits.hardLimit) {
        raiseFlags(StopByLimit);
        holdStops = false;
    }
    return stopping();
}

void SearchCore::beginEvaluation(bool classicalOnly) {
    useNetwork = networkEnabled() && !classicalOnly;
    if (!useNetwork) return;
    refreshAccumulator(ActiveNetwork, position, networkStack[0].accumulator);
    networkStack[0].computed = true;
}

int SearchCore::networkEvaluation(int ply) {
    // The nearest computed ancestor (the root always is), and the changes on the way down.
    int base = ply;
    int changed = 0;
    while (!networkStack[base].computed) {
        const FeatureChanges& c = networkStack[base].changes;
        changed += c.addedCount + c.removedCount;
        --base;
    }
    // A long way down costs more than adding up every piece afresh.
    if (changed > popCount(position.occupancy())) {
        refreshAccumulator(ActiveNetwork, position, networkStack[ply].accumulator);
        networkStack[ply].computed = true;
    } else {
        for (int p = base + 1; p <= ply; ++p) {
            updateAccumulator(ActiveNetwork, networkStack[p - 1].accumulator,
                              networkStack[p].changes, networkStack[p].accumulator);
            networkStack[p].computed = true;
        }
    }
    const int64_t score = networkCentipawns(
        networkOutput(ActiveNetwork, networkStack[ply].accumulator, position.side));
    // Whatever the weights, a static score stays clear of the tablebase and mate bands.
    constexpr int64_t Limit = TbWinValue - MAX_PLY - 1;
    return int(std::clamp(score, -Limit, Limit));
}
