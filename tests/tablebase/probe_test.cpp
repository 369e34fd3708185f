// Probes on hand-picked positions: the cases the stored values alone cannot answer, the record
// move generator against the engine's, the root move, and five-piece tables by consistency.
#include <random>
#include <set>
#include <thread>

#include "board/bitops.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "tablebase/moves.h"
#include "tablebase/probe.h"
#include "tablebase/root_move.h"
#include "tests/tablebase/tb_support.h"

namespace {

struct TablesLoaded : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = tableDir();
        if (dir.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)";
        initQuietly(dir);
    }
};

std::string tbMoveText(TbMove m) {
    std::string s;
    for (int t : {tbFrom(m), tbTo(m)}) {
        s += char('a' + (7 - (t & 7)));
        s += char('1' + (t >> 3));
    }
    if (tbPromotion(m)) s += " qrbn"[tbPromotion(m)];
    return s;
}

// Legal moves of a record as coordinate texts.
std::multiset<std::string> legalTbMoves(const TbPosition& pos) {
    TbMoveList list;
    tbAllMoves(pos, list);
    std::multiset<std::string> moves;
    TbPosition child;
    for (int i = 0; i < list.count; i++)
        if (tbDoMove(child, pos, list.moves[i])) moves.insert(tbMoveText(list.moves[i]));
    return moves;
}

std::multiset<std::string> legalEngineMoves(Position& pos) {
    MoveList list;
    generateAll(pos, list);
    std::multiset<std::string> moves;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!pos.makeMove(list[i])) continue;
        pos.unmakeMove();
        moves.insert(moveToUci(list[i]));
    }
    return moves;
}

}  // namespace

TEST(TablebaseProbe, BareKingsAreDrawnWithoutAnyTable) {
    initQuietly("");
    int success = 0;
    TbPosition kk = recordOf("8/8/3k4/8/8/8/8/K7 b - - 0 1");
    EXPECT_EQ(probeWdl(kk, success), 0);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(probeDtz(kk, success), 0);
    EXPECT_EQ(success, 1);
    // With no tables any other material fails.
    probeWdl(recordOf("8/8/3k4/8/8/8/8/K6Q b - - 0 1"), success);
    EXPECT_EQ(success, 0);
}

TEST_F(TablesLoaded, CaptureSearchOverridesTheStoredValue) {
    // Black takes the bishop into a won pawn ending; the stored value does not show it.
    TbPosition pos = recordOf("8/8/1p3K2/3B4/3k4/8/8/8 b - - 0 1");
    int success = 1;
    EXPECT_LT(probeWdlTable(pos, success), 2);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(probeAb(pos, -2, 2, success), 2);
    EXPECT_EQ(success, TbDecidedByCapture);
    EXPECT_EQ(probeWdl(pos, success), 2);
    EXPECT_EQ(probeDtz(pos, success), 1);
    EXPECT_EQ(success, 1);
}

TEST_F(TablesLoaded, EnPassantCaptureIsSeen) {
    // Only exd3 e.p. wins; without the en-passant square the position is something else.
    const std::string fen = "8/8/8/8/3Pp3/8/8/k6K b - d3 0 1";
    TbPosition pos = recordOf(fen);
    ASSERT_NE(pos.ep, 0);
    TbMoveList eps;
    tbEpCaptures(pos, eps);
    ASSERT_EQ(eps.count, 1);
    TbPosition child;
    ASSERT_TRUE(tbDoMove(child, pos, eps.moves[0]));
    EXPECT_EQ(popCount(child.pawns), 1);  // the passed pawn is gone
    EXPECT_EQ(child.rule50, 0);

    int success = 0;
    EXPECT_EQ(probeWdl(pos, success), 2);
    EXPECT_EQ(probeDtz(pos, success), 1);
    TbPosition noEp = pos;
    noEp.ep = 0;
    EXPECT_LT(probeWdl(noEp, success), 2);
    EXPECT_EQ(moveToUci(tbRootMoveOfFen(fen)), "e4d3");
}

TEST_F(TablesLoaded, DtzStoredForTheOtherSideIsFoundByOnePly) {
    struct Case {
        const char* fen;
        int dtz;
    };
    const Case cases[] = {{"8/8/8/KP6/4k3/8/8/8 b - - 0 1", -2},
                          {"8/8/2K5/8/1k3p2/8/8/8 w - - 0 1", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        TbPosition pos = recordOf(c.fen);
        int success = 1;
        int wdl = probeWdl(pos, success);
        ASSERT_EQ(wdl, -2);
        probeDtzTable(pos, wdl, success);
        EXPECT_EQ(success, TbOtherSideStored);
        EXPECT_EQ(probeDtz(pos, success), c.dtz);
        EXPECT_EQ(success, 1);
    }
}

TEST_F(TablesLoaded, MateInOneThroughTheOtherSidesTableIsOnePly) {
    // Each DTZ file here holds only the other side to move, so the value comes from one ply
    // of search, and a mating move is one ply from the end of the game.
    const char* fens[] = {"3q4/6p1/K5Q1/2k5/8/8/8/8 b - - 0 1", "7n/3R4/8/8/8/8/k1K5/8 w - - 0 1",
                          "8/3N4/8/8/8/5k2/7r/5K2 b - - 0 1", "7R/1r6/r7/8/8/3K4/8/3k4 w - - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        TbPosition pos = recordOf(fen);
        int success = 1;
        int wdl = probeWdl(pos, success);
        ASSERT_EQ(wdl, 2);
        probeDtzTable(pos, wdl, success);
        EXPECT_EQ(success, TbOtherSideStored);
        EXPECT_EQ(probeDtz(pos, success), 1);
        EXPECT_EQ(success, 1);
    }
}

TEST_F(TablesLoaded, RecordMovesMatchTheEngine) {
    const char* fens[] = {
        "8/8/8/4pP2/5K2/1k6/8/8 w - e6 0 1",   // en passant
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",   // promotions
        "4k3/1P6/8/8/8/8/6p1/4K2R b - - 0 1",  // capture promotions for Black
        "8/8/8/8/8/1k6/3P4/K3r3 w - - 0 1",    // in check, pawn double step
        "8/8/8/3q4/8/3K4/8/7k w - - 0 1",      // queen check
        "K7/8/7q/4b3/8/8/8/7k b - - 0 1",     "7k/8/8/8/2NN4/8/7p/K7 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        static Position pos;
        ASSERT_TRUE(pos.setFen(fen));
        TbPosition record = tbPositionFrom(pos, 0, true);
        EXPECT_EQ(legalTbMoves(record), legalEngineMoves(pos));
        EXPECT_EQ(tbInCheck(record), pos.inCheck());
    }
    // Promotions come as queen, knight, rook, bishop.
    TbPosition pos = recordOf("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    TbMoveList list;
    tbCaptures(pos, list);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(tbPromotion(list.moves[0]), 1);
    EXPECT_EQ(tbPromotion(list.moves[1]), 4);
    EXPECT_EQ(tbPromotion(list.moves[2]), 2);
    EXPECT_EQ(tbPromotion(list.moves[3]), 3);
}

TEST_F(TablesLoaded, DoMoveCountersAndEnPassantSquare) {
    struct Case {
        const char* fen;
        const char* move;                        // coordinate text of a record move
        int rule50Before, rule50After, epAfter;  // ep as a record square, 0 = none
    };
    const Case cases[] = {
        {"8/8/8/8/3p4/8/4P3/K6k w - - 0 1", "e2e4", 7, 0, 19},  // d4 can take on e3
        {"8/8/8/8/8/8/4P3/K6k w - - 0 1", "e2e4", 7, 0, 0},     // no pawn to take
        {"8/8/8/8/8/8/4P3/K6k w - - 0 1", "a1b1", 7, 8, 0},
        {"8/8/8/8/8/8/4P3/K6k w - - 0 1", "a1b1", 255, 255, 0},  // the counter does not wrap
        {"8/8/8/8/8/8/1r2P3/K6k w - - 0 1", "a1b2", 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        TbPosition pos = recordOf(c.fen, c.rule50Before);
        TbMoveList list;
        tbAllMoves(pos, list);
        TbPosition child;
        bool found = false;
        for (int i = 0; i < list.count; i++) {
            if (tbMoveText(list.moves[i]) != c.move) continue;
            found = true;
            ASSERT_TRUE(tbDoMove(child, pos, list.moves[i]));
            EXPECT_EQ(child.rule50, c.rule50After);
            EXPECT_EQ(child.ep, c.epAfter);
            EXPECT_EQ(child.turn, 0);
        }
        EXPECT_TRUE(found);
    }
}

TEST(TablebaseProbe, ValidRecords) {
    TbPosition good = recordOf("8/8/8/8/2r5/2k5/4P3/1K6 w - - 0 1");
    EXPECT_TRUE(tbValid(good));
    struct Case {
        const char* what;
        void (*damage)(TbPosition&);
    };
    const Case cases[] = {
        {"second white king", [](TbPosition& p) { p.kings |= 1, p.white |= 1; }},
        {"no black king", [](TbPosition& p) { p.black &= ~p.kings, p.kings &= p.white; }},
        {"colours overlap", [](TbPosition& p) { p.white |= p.black & p.rooks; }},
        {"kinds overlap", [](TbPosition& p) { p.queens |= p.rooks; }},
        {"piece without colour", [](TbPosition& p) { p.knights |= Bitboard(1) << 40; }},
        {"pawn on the last rank",
         [](TbPosition& p) {
             p.pawns = Bitboard(1) << 60, p.white = (p.white & ~(Bitboard(1) << 11)) | p.pawns;
         }},
    };
    for (const Case& c : cases) {
        TbPosition p = good;
        c.damage(p);
        EXPECT_FALSE(tbValid(p)) << c.what;
    }
    // White in check is fine with White to move, not with Black to move.
    TbPosition check = recordOf("8/8/8/8/8/1k6/3P4/K3r3 w - - 0 1");
    EXPECT_TRUE(tbValid(check));
    check.turn = 0;
    EXPECT_FALSE(tbValid(check));
}

TEST_F(TablesLoaded, RootMoveWords) {
    struct Case {
        const char* fen;
        const char* move;
        Piece promotion;
    };
    const Case cases[] = {
        {"8/1P5k/8/8/8/1K2B3/8/8 w - - 0 1", "b7b8q", WhiteQueen},
        {"8/k7/8/8/8/3K4/1p6/b7 b - - 0 1", "b2b1q", BlackQueen},
        {"K7/8/7q/4b3/8/8/8/7k b - - 0 1", "h6a6", NoPiece},    // mate in one
        {"8/5K2/1B6/5Q2/7k/8/8/8 w - - 0 1", "b6f2", NoPiece},  // mate in one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        static Position pos;
        ASSERT_TRUE(pos.setFen(c.fen));
        Move m = tablebaseRootMove(pos);
        EXPECT_EQ(moveToUci(m), c.move);
        EXPECT_EQ(m, parseMove(c.move, pos));
        EXPECT_EQ(movePromotion(m), c.promotion);
    }
}

TEST_F(TablesLoaded, RootMoveDeclines) {
    // Castling still possible; more pieces than any table; no table for the material.
    EXPECT_EQ(tbRootMoveOfFen("r3k3/8/8/8/8/8/8/4K3 b q - 0 1"), 0u);
    EXPECT_NE(tbRootMoveOfFen("r3k3/8/8/8/8/8/8/4K3 b - - 0 1"), 0u);
    EXPECT_EQ(tbRootMoveOfFen("8/8/3k4/2pp4/8/8/2PPP3/K7 w - - 0 1"), 0u);
    EXPECT_EQ(tbRootMoveOfFen("8/8/3k4/3pp3/8/8/3P4/K7 w - - 0 1"), 0u);  // KPvKPP absent

    // A drawn position: the same drawing move every time.
    TbPosition draw = recordOf("8/8/8/3k4/8/8/3K4/5Nn1 w - - 0 1");
    int dtz = 99;
    TbMove first = rootProbe(draw, dtz);
    EXPECT_EQ(dtz, 0);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, TbRootDrawn);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(rootProbe(draw, dtz), first);
}

namespace {

// Random legal positions of a material: piece codes (engine pieces) for each side.
bool randomPosition(std::mt19937& rng, const std::vector<Piece>& pieces, Color side,
                    TbPosition& out) {
    static Position pos;
    pos.clear();
    std::set<int> used;
    int kings[2] = {0, 0};
    for (Piece p : pieces) {
        int s;
        do
            s = int(rng() % 64);
        while (used.count(s) || (pieceKind(p) == Pawn && (squareRow(s) == 0 || squareRow(s) == 7)));
        used.insert(s);
        pos.addPiece(s, p);
        if (pieceKind(p) == King) kings[pieceColor(p)] = s;
    }
    pos.side = side;
    out = tbPositionFrom(pos, 0, false);
    return tbValid(out) && !(std::abs(squareRow(kings[0]) - squareRow(kings[1])) <= 1 &&
                             std::abs(squareColumn(kings[0]) - squareColumn(kings[1])) <= 1);
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST_F(TablesLoaded, FivePieceTablesAgreeWithTheirChildren) {
    const std::vector<std::vector<Piece>> materials = {
        {WhiteKing, WhiteRook, WhitePawn, BlackKing, BlackRook},
        {WhiteKing, WhiteQueen, WhitePawn, BlackKing, BlackQueen},
        {WhiteKing, WhiteKnight, WhiteKnight, BlackKing, BlackPawn},
        {BlackKing, BlackRook, BlackPawn, WhiteKing, WhiteRook},  // colours reversed
    };
    std::mt19937 rng(20261222);
    int cursed = 0;
    for (const auto& material : materials) {
        int checked = 0, decisive = 0;
        for (int tries = 0; checked < 150 && tries < 5000; tries++) {
            TbPosition pos;
            if (!randomPosition(rng, material, Color(tries & 1), pos)) continue;
            int success = 0;
            int wdl = probeWdl(pos, success);
            ASSERT_NE(success, 0);
            // The value is the best of the children's values, by sign: a win needs a move into
            // a lost position, a loss has every move into a won one.
            TbMoveList list;
            tbAllMoves(pos, list);
            int best = -3, legal = 0;
            int childDistance = 0;  // the best distance after a non-zeroing move
            TbPosition child;
            for (int i = 0; i < list.count; i++) {
                if (!tbDoMove(child, pos, list.moves[i])) continue;
                legal++;
                int v = probeWdl(child, success);
                ASSERT_NE(success, 0);
                best = std::max(best, -sign(v));
                if (child.rule50 == 0) continue;
                int d = -probeDtz(child, success);
                ASSERT_NE(success, 0);
                if (wdl == 2 && d > 0)
                    childDistance = childDistance ? std::min(childDistance, d) : d;
                if (wdl == -2 && d < 0) childDistance = std::min(childDistance, d);
            }
            if (legal == 0) continue;  // mate or stalemate: the tables do not cover it
            EXPECT_EQ(sign(wdl), best) << "wdl " << wdl;
            // The root's choice keeps the result class; DTZ beyond 100 exactly for the results
            // the fifty-move rule turns into draws.
            int dtz;
            TbMove m = rootProbe(pos, dtz);
            EXPECT_EQ(sign(dtz), sign(wdl));
            if (wdl != 0) {
                EXPECT_EQ(std::abs(dtz) > 100, std::abs(wdl) == 1)
                    << "wdl " << wdl << " dtz " << dtz;
            }
            cursed += std::abs(wdl) == 1;
            // Without a zeroing move at once, the distance is one ply more than the best
            // child's (give or take the one ply of move-resolution tables).
            if (std::abs(wdl) == 2 && std::abs(dtz) > 1 && childDistance != 0) {
                EXPECT_LE(std::abs(std::abs(dtz) - std::abs(childDistance) - 1), 1)
                    << "dtz " << dtz << " best child " << childDistance;
            }
            if (m != 0 && m != TbRootLost && m != TbRootDrawn) {
                ASSERT_TRUE(tbDoMove(child, pos, m));
                EXPECT_EQ(-sign(probeWdl(child, success)), sign(wdl)) << tbMoveText(m);
            }
            checked++;
            decisive += wdl != 0;
        }
        EXPECT_EQ(checked, 150);
        EXPECT_GT(decisive, 0);
    }
    EXPECT_GT(cursed, 0);  // KNNvKP holds cursed wins and blessed losses
}

TEST_F(TablesLoaded, ThreadsLoadingTablesAtOnceAgree) {
    // Fresh registry: every thread meets unloaded tables and they load under the lock.
    initQuietly(dir);
    const char* fens[] = {"8/8/QK6/8/8/2k5/7r/8 w - - 0 1", "8/8/8/8/2r5/2k5/4P3/1K6 w - - 0 1",
                          "8/8/1p3K2/3B4/3k4/8/8/8 b - - 0 1", "8/8/8/4K3/6Pp/8/7k/8 b - g3 0 1",
                          "8/8/8/8/8/2k5/8/K6R w - - 0 1"};
    std::vector<TbPosition> records;
    for (const char* f : fens)
        records.push_back(recordOf(f));
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; round++)
                for (size_t i = 0; i < records.size(); i++) {
                    size_t k = (i + size_t(t)) % records.size();
                    int success;
                    int v = probeWdl(records[k], success);
                    if (round == 0) results[t].push_back(int(k) * 10 + v + 2 + (success ? 0 : 100));
                }
        });
    for (std::thread& th : threads)
        th.join();
    std::vector<int> expected;
    for (size_t k = 0; k < records.size(); k++) {
        int success;
        int v = probeWdl(records[k], success);
        expected.push_back(int(k) * 10 + v + 2);
    }
    for (auto& r : results) {
        std::sort(r.begin(), r.end());
        EXPECT_EQ(r, expected);
    }
}

TEST(TablebaseProbe, MissingDtzFileFailsOnlyTheDtzProbe) {
    REQUIRE_TABLES(dir);
    TempDir tmp;
    tmp.link(dir + "/KQvK.rtbw", "KQvK.rtbw");
    initQuietly(tmp.path);
    const std::string fen = "8/8/8/8/8/2k5/8/K6Q w - - 0 1";
    TbPosition pos = recordOf(fen);
    int success = 0;
    EXPECT_EQ(probeWdl(pos, success), 2);
    EXPECT_EQ(success, 1);
    for (int attempt = 0; attempt < 2; attempt++) {  // the miss is remembered, and silent
        testing::internal::CaptureStderr();
        probeDtz(pos, success);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(success, 0);
    }
    EXPECT_EQ(tbRootMoveOfFen(fen), 0u);
    // Once the file is there, a new path finds it.
    tmp.link(dir + "/KQvK.rtbz", "KQvK.rtbz");
    initQuietly(tmp.path);
    EXPECT_GT(probeDtz(pos, success), 0);
    EXPECT_EQ(success, 1);
    EXPECT_NE(tbRootMoveOfFen(fen), 0u);
}
