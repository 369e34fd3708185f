// The search core's own state: an idle record with its late-move reduction table, the
// clearing of the ordering tables between games, and the root-move filter.
#include "search/core.h"

#include <cmath>
#include <cstring>

#include "board/pages.h"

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
