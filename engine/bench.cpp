#include "engine/bench.h"

#include <memory>

#include "control/output.h"
#include "control/threads.h"
#include "control/timeman.h"
#include "io/lines.h"
#include "search/limits.h"
#include "search/transposition.h"

namespace {

// Openings, middlegames and endgames of every kind, each with a real choice to make.
const char* const BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
    "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 3 6",
    "rnbqkbnr/ppp2ppp/4p3/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3",
    "rn1qkbnr/pp2pppp/2p5/5b2/3PN3/8/PPP2PPP/R1BQKBNR w KQkq - 1 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    "rnbqk2r/pppp1ppp/4pn2/8/1bPP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 2 11",
    "r1b2rk1/pp1p1ppp/1qn1pn2/8/1bPNP3/2N5/PP2BPPP/R1BQK2R w KQ - 3 8",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 4 11",
    "r1bq1rk1/ppp2ppp/2n5/2bpP3/3Q4/2N5/PPP2PPP/R1B1KB1R w KQ - 0 8",
    "r3k2r/pp1bqppp/2nbpn2/3p4/3P4/2NBPN2/PPQB1PPP/R3K2R w KQkq - 6 9",
    "r4rk1/1pp2ppp/p1np1q2/4p3/2B1P1b1/2NPBN2/PPP2PPP/R2Q1RK1 w - - 0 10",
    "rnbq1rk1/pp3pbp/3p1np1/2pP4/4P3/2N2N2/PP2BPPP/R1BQK2R w KQ - 1 8",
    "3r1rk1/p4ppp/1p2p3/2q5/2P5/1P3Q2/P4PPP/3R1RK1 b - - 0 22",
    "2r3k1/5pp1/p3p2p/1p1pP3/3P2Q1/P1q5/5PPP/2R3K1 w - - 0 28",
    "r5k1/5ppp/1q6/3N4/8/1P4P1/P4P1P/3Q2K1 w - - 0 25",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "3r2k1/1P3ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1",
    "8/5pk1/6p1/7p/R6P/6P1/r4PK1/8 w - - 0 40",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/1p3pk1/p5p1/3r4/8/P4PP1/1P2R2K/8 b - - 0 33",
    "8/8/4k3/8/8/2B1K3/1R6/5r2 b - - 0 60",
    "8/6pk/8/4Q2p/7P/6P1/3q1PK1/8 w - - 0 45",
    "8/8/8/3k4/8/8/2r4Q/4K3 w - - 0 1",
    "8/4kp2/4p1p1/3nP2p/7P/2B3P1/5PK1/8 b - - 0 35",
    "8/5k2/3b1p2/p4P2/P3K3/2B5/8/8 w - - 0 50",
    "8/pp3kpp/2n2p2/8/3N4/5P2/PP3KPP/8 w - - 0 30",
    "8/5p2/3k4/3n4/5P2/2K5/3N4/8 w - - 0 1",
    "8/8/1p2k3/p1p5/P1P2K2/1P6/8/8 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "8/2k5/8/2PK4/8/8/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/p7/8/1P6/8/8/6kp/K7 w - - 0 1",
    "8/3P3k/8/8/8/8/6p1/4K3 w - - 0 1",
    "7k/8/6K1/5Q2/8/8/8/8 w - - 0 1",
    "8/8/8/4k3/8/2N1N3/8/4K3 w - - 0 1",
};

}  // namespace

BenchResult runBench(int depth, int threads) {
    BenchResult bench;
    if (!transTable.resize(BENCH_HASH_MB, 1)) {
        bench.error = "cannot allocate the transposition table";
        return bench;
    }
    auto search = std::make_unique<MainSearch>();
    search->isMain = true;
    search->probeDepth = 1;
    search->threads.resize(uint32_t(threads - 1));

    // The driver's info and bestmove lines would drown the summary.
    LineOutputRedirect silence(nullptr);

    // The positions are searched in order, each as a new go of a game (a new table generation,
    // the table and the histories kept), so the count depends on the order as well as on the
    // search. More than one thread makes it vary from run to run.
    const uint32_t start = getTickCount();
    for (const char* fen : BenchPositions) {
        if (const FenResult read = search->threads.setFen(fen, false); !read) {
            bench.error = std::string("bad position ") + fen + " (" + read.reason() + ")";
            return bench;
        }
        // Every position must make the driver search: no finished game, no forced move, and the
        // side not to move not in check (an illegal position).
        Move early = 0;
        GameResult result = gameResult(search->position, early);
        Position& pos = search->position;
        if (result.finished || result.legalMoves < 2 ||
            pos.isAttacked(pos.king[pos.side ^ 1], pos.side)) {
            bench.error = std::string("position needs no search: ") + fen;
            return bench;
        }
        SearchLimits limits;
        limits.depthLimit = uint32_t(depth);
        computeTimeBudget(limits);
        transTable.age.fetch_add(1, std::memory_order_relaxed);
        search->think(limits, 1, false);
        bench.nodes +=
            search->nodes.load(std::memory_order_relaxed) + search->threads.workerNodes();
        ++bench.positions;
    }
    bench.milliseconds = getTickCount() - start;
    bench.ok = true;
    return bench;
}
