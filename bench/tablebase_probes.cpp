// WDL and DTZ probe rates on a fixed, seeded list of legal 3- to 5-piece positions, with every
// table already loaded. The tables are the shared reference ones (tests/shared_data.h).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "engine/startup.h"
#include "tablebase/moves.h"
#include "tablebase/tablebase.h"
#include "tests/shared_data.h"

namespace {

// Draws random placements for each material and rejects the unusable ones until 200 are accepted,
// so six materials give 1200 positions. The fixed seed makes the list the same in every run, which
// keeps results comparable; changing the order of the materials or of the draws changes the list.
std::vector<TbPosition> makePositions() {
    const std::vector<std::vector<Piece>> materials = {
        {WhiteKing, WhiteQueen, BlackKing},
        {WhiteKing, WhiteRook, BlackKing, BlackPawn},
        {WhiteKing, WhitePawn, BlackKing, BlackPawn},
        {WhiteKing, WhiteRook, WhitePawn, BlackKing, BlackRook},
        {WhiteKing, WhiteQueen, WhitePawn, BlackKing, BlackQueen},
        {WhiteKing, WhiteKnight, WhiteKnight, BlackKing, BlackPawn},
    };
    std::mt19937 rng(12345);
    std::vector<TbPosition> list;
    static Position pos;
    for (const auto& material : materials) {
        int made = 0;
        while (made < 200) {
            pos.clear();
            // One bit per occupied square, used only to keep two pieces off the same square.
            Bitboard used = 0;
            int kings[2] = {0, 0};
            for (Piece p : material) {
                int s;
                // Redraws until the square is free and, for a pawn, not on the first or last row.
                do
                    s = int(rng() % 64);
                while ((used >> s & 1) ||
                       (pieceKind(p) == Pawn && (squareRow(s) == 0 || squareRow(s) == 7)));
                used |= Bitboard(1) << s;
                pos.addPiece(s, p);
                if (pieceKind(p) == King) kings[pieceColor(p)] = s;
            }
            pos.side = Color(rng() & 1);
            // Kings on touching squares are rejected: squares 0 and 9 differ by one row and one
            // column, so that draw is dropped. The continue leaves made unchanged, and the next
            // attempt starts from a cleared board.
            if (std::abs(squareRow(kings[0]) - squareRow(kings[1])) <= 1 &&
                std::abs(squareColumn(kings[0]) - squareColumn(kings[1])) <= 1)
                continue;
            TbPosition r = tbPositionFrom(pos, 0, false);
            if (!tbValid(r)) continue;
            list.push_back(r);
            made++;
        }
    }
    return list;
}

// Both benchmarks share this list, built on the first call. That call also initialises the
// tablebases, so it must come before tbMaxPieces is read.
const std::vector<TbPosition>& positions() {
    static std::vector<TbPosition> list = [] {
        initGlobalTables();
        initTablebases(tableDirectory());
        std::vector<TbPosition> made = makePositions();
        for (const TbPosition& r : made) {  // load every table before timing
            int success;
            probeWdl(r, success);
            probeDtz(r, success);
        }
        return made;
    }();
    return list;
}

void wdlProbes(benchmark::State& state) {
    const std::vector<TbPosition>& list = positions();
    if (tbMaxPieces == 0) state.SkipWithError("no tables found");
    size_t i = 0;
    int answered = 0;
    for (auto _ : state) {
        int success;
        benchmark::DoNotOptimize(probeWdl(list[i], success));
        // Counts the probes that report success, so the counter below is a share between 0 and 1:
        // 900 answered out of 1200 gives 0.75.
        answered += success != 0;
        // Wraps to the start, since the number of iterations is not tied to the list's length.
        if (++i == list.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["answered"] = double(answered) / double(state.iterations());
}
BENCHMARK(wdlProbes);

void dtzProbes(benchmark::State& state) {
    const std::vector<TbPosition>& list = positions();
    if (tbMaxPieces == 0) state.SkipWithError("no tables found");
    size_t i = 0;
    for (auto _ : state) {
        int success;
        // Runs through the same positions in the same order as the WDL benchmark, so the two rates
        // can be compared.
        benchmark::DoNotOptimize(probeDtz(list[i], success));
        if (++i == list.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(dtzProbes);

}  // namespace

BENCHMARK_MAIN();
