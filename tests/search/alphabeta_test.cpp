// The node procedures: terminal scores, cut-offs at entry, quiescence rules, late-move
// pruning counts, and mates and combinations found at modest depth.
#include <vector>

#include "board/movegen.h"
#include "search/alphabeta.h"
#include "search_helpers.h"
#include "tablebase/tablebase.h"

namespace {

constexpr int Inf = MateValue;

// The search is called directly, without think: flags 0 and default limits never stop it.
int searchRoot(Search& s, int depth) {
    s.rootDepth = depth;
    return s.alphaBeta(-Inf, Inf, depth, 0, NodeKind::Root);
}

// Iterative deepening to maxDepth over the full window, as the driver would without
// aspiration; returns the last score.
int deepen(Search& s, int maxDepth) {
    int score = 0;
    for (int d = 1; d <= maxDepth; ++d)
        score = searchRoot(s, d);
    return score;
}

int staticEvalOf(Search& s) { return evaluate(*s.attackMaps, s.position); }

// Plain minimax mate test without any pruning, an independent oracle for the mate positions
// below. forcesMate(n): the side to move mates within n of its own moves. defenderLoses(n):
// the side to move is mated now, or every reply allows forcesMate(n - 1).
bool defenderLoses(Position& pos, int n);
bool forcesMate(Position& pos, int n) {
    if (n <= 0) return false;
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!pos.makeMove(list[i])) continue;
        const bool wins = defenderLoses(pos, n);
        pos.unmakeMove();
        if (wins) return true;
    }
    return false;
}
bool defenderLoses(Position& pos, int n) {
    MoveList list;
    generateAll(pos, list);
    int legal = 0;
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!pos.makeMove(list[i])) continue;
        ++legal;
        const bool lost = n > 1 && forcesMate(pos, n - 1);
        pos.unmakeMove();
        if (!lost) return false;
    }
    return legal > 0 || pos.inCheck();
}

}  // namespace

TEST(AlphaBeta, TerminalScores) {
    struct Case {
        const char* fen;
        int ply;
        int score;
        const char* why;
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, -MateValue, "mated at the root"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3, 3 - MateValue, "mated at ply 3"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 90", 3, 3 - MateValue, "mate outranks fifty moves"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, 0, "stalemate at the root"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 4, 0, "stalemate at ply 4"},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 100 80", 0, 0, "fifty moves with moves to play"},
    };
    for (const Case& c : cases) {
        freshTable();
        auto s = searchOn(c.fen);
        s->rootDepth = 2;
        const int score =
            s->alphaBeta(-Inf, Inf, 2, c.ply, c.ply == 0 ? NodeKind::Root : NodeKind::Unpruned);
        EXPECT_EQ(score, c.score) << c.why;
    }
    // The same material without the fifty-move count is simply winning.
    freshTable();
    auto s = searchOn("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_GT(searchRoot(*s, 2), 500);
}

TEST(AlphaBeta, RepetitionIsADrawAwayFromTheRoot) {
    freshTable();
    auto s = searchOn("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    for (const char* m : {"e1f1", "e8f8", "f1e1", "f8e8"})
        ASSERT_TRUE(s->position.makeMove(moveOf(*s, m)));
    ASSERT_GE(s->position.repetitions(), 2);
    EXPECT_EQ(s->alphaBeta(-Inf, Inf, 3, 2, NodeKind::Pruned), 0);
    EXPECT_GT(searchRoot(*s, 2), 500) << "the root itself is searched, not scored as a draw";
}

TEST(AlphaBeta, MateDistanceCutsAtEntry) {
    freshTable();
    auto s = searchOn("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    // Already mating faster than anything from ply 3 can: alpha comes straight back.
    EXPECT_EQ(s->alphaBeta(32766 - 3, Inf, 4, 3, NodeKind::Pruned), 32766 - 3);
    EXPECT_EQ(s->nodes.load(), 1u);
    // A window entirely below being mated here gives the mated score.
    EXPECT_EQ(s->alphaBeta(-Inf, 3 - MateValue, 4, 3, NodeKind::Pruned), 3 - MateValue);
    EXPECT_EQ(s->nodes.load(), 2u);
}

TEST(AlphaBeta, RootSearchIsStoredWithItsBestMove) {
    freshTable();
    auto s = searchOn("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int score = searchRoot(*s, 3);
    ASSERT_GT(s->pvLength[0], 0);
    ProbeResult r = transTable.probe(s->position.key(), 0);
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.depth, 3);
    EXPECT_EQ(r.bound, BoundExact);
    EXPECT_EQ(r.score, score);
    EXPECT_EQ(r.move, s->pv[0][0]);
}

TEST(AlphaBeta, NullMoveReduction) {
    const int cases[][3] = {
        // depth, staticEval - beta, R
        {12, 250, 2 + 4 + 1}, {12, 600, 2 + 4 + 3}, {12, 5000, 2 + 4 + 3}, {2, 0, 4},
        {5, 199, 4},          {17, 400, 2 + 4 + 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nullMoveReduction(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(AlphaBeta, NullMoveCutsWithTheChildsScore) {
    // A queen up, at depth 5 (past reverse futility and the shallow futility test), 100
    // above beta: R = 0 + 4 + 0 and the node returns the null-move child's own score.
    const char* fen = "4k3/pp6/8/8/8/8/PP6/3QK3 w - - 0 1";
    freshTable();
    auto s = searchOn(fen);
    const int beta = staticEvalOf(*s) - 100;
    const int score = s->alphaBeta(beta - 1, beta, 5, 2, NodeKind::Pruned);
    const uint64_t withNull = s->nodes.load();

    freshTable();
    auto passed = searchOn(fen);
    passed->position.makeNull();
    const int child = -passed->alphaBeta(-beta, -beta + 1, 5 - 4, 3, NodeKind::Unpruned);
    ASSERT_GE(child, beta);
    EXPECT_EQ(score, child);
    EXPECT_EQ(withNull, 1 + passed->nodes.load()) << "nothing but the null move is searched";

    freshTable();
    auto without = searchOn(fen);
    EXPECT_GE(without->alphaBeta(beta - 1, beta, 5, 2, NodeKind::NoNullMove), beta);
    EXPECT_GT(without->nodes.load(), withNull);
}

TEST(AlphaBeta, LateMovePruningAtDepthOne) {
    // Nine quiet moves, none tactical, nothing for Black to capture. With high history the
    // history-futility test stays quiet, so only the late-move count limits the node: 3 quiet
    // moves (5 when improving) are made before the flag, and the move that sets it is searched.
    // A helper thread's object trades the first and last moves at depth 1, so with all
    // ordering scores equal it searches the last generated move first; here that is Kc1-d2,
    // the best of the nine, which the main object never reaches.
    const char* fen = "7k/8/8/8/8/8/PPP5/2K5 w - - 0 1";
    auto probe = searchOn(fen);
    MoveList generated;
    generateAll(probe->position, generated);
    ASSERT_EQ(generated.count, 9u);
    int childScore[9];
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(probe->position.makeMove(generated[i]));
        childScore[i] = -staticEvalOf(*probe);  // Black stands pat: nothing to capture
        probe->position.unmakeMove();
    }

    struct Case {
        bool improving, worker;
        std::vector<int> searched;  // indices into the generated list
    } cases[] = {
        {false, false, {0, 1, 2, 3}},
        {true, false, {0, 1, 2, 3, 4, 5}},
        {false, true, {8, 1, 2, 3}},
        {true, true, {8, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        freshTable();
        auto s = searchOn(fen);
        s->isMain = !c.worker;
        for (auto& row : s->history[White])
            for (int32_t& v : row)
                v = 16000;
        s->evalStack[0] = c.improving ? -32000 : 32000;
        const int score = s->alphaBeta(30000, 30001, 1, 2, NodeKind::Unpruned);
        int expected = -MateValue;
        for (int i : c.searched)
            expected = std::max(expected, childScore[i]);
        EXPECT_EQ(score, expected) << "improving " << c.improving << ", worker " << c.worker;
        EXPECT_EQ(s->nodes.load(), 1 + c.searched.size())
            << "improving " << c.improving << ", worker " << c.worker;
    }
}

TEST(Quiescence, TerminalAndStandPat) {
    freshTable();
    // Stalemate is not recognised below the horizon: the static evaluation stands.
    auto stalemate = searchOn("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    const int eval = staticEvalOf(*stalemate);
    EXPECT_LT(eval, -300) << "Black is a queen down";
    EXPECT_EQ(stalemate->quiescence(-Inf, Inf, 1), eval);

    auto mated = searchOn("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(mated->quiescence(-Inf, Inf, 5), 5 - MateValue);

    // The only capture loses the queen for a pawn: it is not even tried.
    auto losing = searchOn("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    EXPECT_EQ(losing->quiescence(-Inf, Inf, 1), staticEvalOf(*losing));
    EXPECT_EQ(losing->nodes.load(), 1u);

    // A winning capture is taken, and nothing is written to the table.
    auto winning = searchOn("4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1");
    const int before = staticEvalOf(*winning);
    EXPECT_GT(winning->quiescence(-Inf, Inf, 1), before + 500);
    EXPECT_FALSE(transTable.probe(winning->position.key(), 1).hit);
}

TEST(Quiescence, TableEntriesInPvAndNonPvNodes) {
    const char* fen = "4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1";  // quiet: nothing to capture
    struct Case {
        Bound bound;
        int stored;
        int alpha, beta;
        bool expectStored;  // otherwise the static evaluation comes back
        const char* why;
    } cases[] = {
        {BoundExact, 123, -1000, 1000, true, "exact entry replaces the stand pat in a PV node"},
        {BoundExact, 123, 499, 500, true, "exact entry cuts in a non-PV node"},
        {BoundLower, 900, 499, 500, true, "lower bound above beta cuts in a non-PV node"},
        {BoundLower, 900, -1000, 1000, false, "a PV node never returns at once"},
        {BoundUpper, -900, -500, -499, true, "upper bound below alpha cuts in a non-PV node"},
        {BoundUpper, -900, -1000, 1000, false, "upper bound in a PV node is only a move hint"},
    };
    for (const Case& c : cases) {
        freshTable();
        auto s = searchOn(fen);
        const int eval = staticEvalOf(*s);
        ASSERT_LT(std::abs(eval), 400);
        transTable.store(s->position.key(), NoMove, c.stored, 0, c.bound, 1);
        const int score = s->quiescence(c.alpha, c.beta, 1);
        EXPECT_EQ(score, c.expectStored ? c.stored : eval) << c.why;
    }
}

TEST(Search, FindsForcedMates) {
    struct Case {
        const char* fen;
        int mateIn;  // moves of the side to move; negative: it is mated after that many replies
        int depth;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, 2},     // back rank
        {"6k1/5ppp/8/8/8/8/r4PPP/6K1 b - - 0 1", 1, 2},  // the same for Black
        {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", 1, 2},     // smothered
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, 3},
        {"r5k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1", 2, 5},   // doubled rooks
        {"1r4k1/5ppp/8/8/8/8/2Q2PPP/2R3K1 w - - 0 1", 2, 5},  // queen sacrifice
        {"1q4k1/5ppp/8/8/8/8/3RRPPP/3R2K1 w - - 0 1", 2, 5},
        {"6k1/5ppp/8/8/8/1q6/3RRPPP/r5K1 w - - 0 1", -2, 6},  // no defence
    };
    for (const Case& c : cases) {
        freshTable();
        auto s = searchOn(c.fen);
        // The oracle first, so that the table states the shortest mate.
        if (c.mateIn > 0) {
            ASSERT_TRUE(forcesMate(s->position, c.mateIn)) << c.fen;
            ASSERT_FALSE(forcesMate(s->position, c.mateIn - 1)) << c.fen;
        } else {
            // defenderLoses(n): mated, or every reply allows a mate in n - 1.
            ASSERT_TRUE(defenderLoses(s->position, 1 - c.mateIn)) << c.fen;
            ASSERT_FALSE(defenderLoses(s->position, -c.mateIn)) << c.fen;
        }
        const int score = deepen(*s, c.depth);
        const int plies = c.mateIn > 0 ? 2 * c.mateIn - 1 : -2 * c.mateIn;
        EXPECT_EQ(score, c.mateIn > 0 ? MateValue - plies : plies - MateValue) << c.fen;
        // The principal variation's first move keeps the mate.
        ASSERT_GT(s->pvLength[0], 0) << c.fen;
        const Move best = s->pv[0][0];
        ASSERT_TRUE(s->position.makeMove(best)) << c.fen;
        if (c.mateIn > 0) {
            EXPECT_TRUE(defenderLoses(s->position, c.mateIn)) << c.fen;
        }
        s->position.unmakeMove();
    }
}

TEST(Search, WinsMaterialAndAvoidsPoisonedCaptures) {
    struct Case {
        const char* fen;
        const char* best;   // expected first move, or "" when only the avoided one matters
        const char* avoid;  // a move that must not be chosen, or ""
        int minScore;
    } cases[] = {
        // Knight fork of king and queen.
        {"q3k3/7p/8/1N6/8/8/P7/4K3 w - - 0 1", "b5c7", "", 150},
        // The pawn on d5 is defended: taking it costs the queen.
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "", "d2d5", 500},
        // An undefended queen is simply taken.
        {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5", "", 300},
    };
    for (const Case& c : cases) {
        freshTable();
        auto s = searchOn(c.fen);
        const int score = deepen(*s, 6);
        ASSERT_GT(s->pvLength[0], 0);
        const Move best = s->pv[0][0];
        if (*c.best) {
            EXPECT_EQ(best, moveOf(*s, c.best)) << c.fen;
        }
        if (*c.avoid) {
            EXPECT_NE(best, moveOf(*s, c.avoid)) << c.fen;
        }
        EXPECT_GE(score, c.minScore) << c.fen;
    }
}

TEST(AlphaBeta, TablebaseResultsCutAndAreStoredDeep) {
    REQUIRE_SHARED_FILE(wdl, "syzygy/KQvK.rtbw");
    REQUIRE_SHARED_FILE(draw, "syzygy/KBvK.rtbw");
    ASSERT_TRUE(initTablebases(wdl.substr(0, wdl.rfind('/'))));
    ASSERT_GE(tbMaxPieces, 3);
    struct Case {
        const char* fen;
        int alpha, beta;
        int score;
        Bound bound;
        const char* why;
    } cases[] = {
        {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", -100, 100, TbWinValue - 5, BoundLower, "win, above beta"},
        {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", -100, 100, 5 - TbWinValue, BoundUpper,
         "loss, below alpha"},
        {"8/8/8/8/8/2k5/8/KB6 w - - 0 1", -100, 100, 0, BoundExact, "draw, whatever the window"},
        {"8/8/8/8/8/2k5/8/KB6 w - - 0 1", 50, 51, 0, BoundExact, "draw below a null window"},
    };
    for (const Case& c : cases) {
        freshTable();
        auto s = searchOn(c.fen);
        EXPECT_EQ(s->alphaBeta(c.alpha, c.beta, 2, 5, NodeKind::Pruned), c.score) << c.why;
        EXPECT_EQ(s->tbHits.load(), 1u) << c.why;
        EXPECT_EQ(s->nodes.load(), 1u) << c.why;
        ProbeResult r = transTable.probe(s->position.key(), 5);
        ASSERT_TRUE(r.hit) << c.why;
        EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.depth, 128);
        EXPECT_EQ(r.bound, c.bound);
        EXPECT_EQ(r.move, NoMove);
    }

    // A win that does not reach beta gives no cut: the node is searched.
    freshTable();
    auto s = searchOn("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    s->alphaBeta(30000, 30001, 2, 5, NodeKind::Pruned);
    EXPECT_EQ(s->tbHits.load(), 1u);
    EXPECT_GT(s->nodes.load(), 1u);
    // Depth 1 never probes; neither does a position with a half-move count.
    const std::pair<const char*, int> quiet[] = {{"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", 1},
                                                 {"8/8/8/8/8/2k5/8/KQ6 w - - 3 1", 2}};
    for (const auto& [fen, depth] : quiet) {
        freshTable();
        auto t = searchOn(fen);
        t->alphaBeta(-100, 100, depth, 5, NodeKind::Pruned);
        EXPECT_EQ(t->tbHits.load(), 0u) << fen;
    }
    initTablebases("");
}
