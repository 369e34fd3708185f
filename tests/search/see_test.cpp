// Static exchange evaluation on small positions.
#include "search/see.h"
#include "board/attacks.h"
#include "board/movegen.h"
#include "search_helpers.h"

TEST(SeeMove, ExchangeValues) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
        const char* why;
    } cases[] = {
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 310, "pawn takes an undefended knight"},
        {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", -210, "knight takes a pawn-defended pawn"},
        {"4k3/8/2p5/8/8/4N3/8/4K3 w - - 0 1", "e3d5", -310,
         "quiet knight move onto a pawn's reach"},
        {"4k3/8/8/8/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, "quiet move to a safe square"},
        {"4k3/4r3/8/4p3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", 100, "the rook behind joins in"},
        {"3qk3/8/2p5/3p4/8/4N3/8/3RK3 w - - 0 1", "e3d5", -210,
         "the pawn recaptures, not the queen"},
        {"r6k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", -100, "promotion onto an attacked square"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 900, "safe promotion gains queen minus pawn"},
        {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 0,
         "en passant: the captured pawn still blocks the file"},
        {"4k3/8/8/8/3p4/2P5/8/4K3 b - - 0 1", "d4c3", 100, "black pawn takes"},
    };
    for (const auto& c : cases) {
        auto s = searchOn(c.fen);
        EXPECT_EQ(s->seeMove(moveOf(*s, c.move)), c.value) << c.why << ": " << c.fen;
    }
    // The king taking a defended rook (illegal, but pruning sees pseudo-legal moves): the
    // knight's recapture wins the king's 20000.
    auto s = searchOn("4k3/8/8/8/8/6n1/4r3/3K4 w - - 0 1");
    EXPECT_EQ(s->seeMove(encodeMove(59, 52, 0, BlackRook, WhiteKing)), 500 - 20000);
}

TEST(StaticExchange, StandsPatWhenCapturingLoses) {
    auto s = searchOn("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    EXPECT_EQ(s->seeMove(moveOf(*s, "d2d5")), 100 - 1000);
    // White, 30 up already, may take the pawn on d5 with the queen but need not: the pawn
    // recapture would cost the queen, so the balance of 30 stands.
    const Bitboard occ = s->position.occupancy();
    EXPECT_EQ(staticExchange(s->position, 27, White, 30, 100, occ), 30);
    // With the defender gone from the occupancy the capture is taken: 30 + 100.
    EXPECT_EQ(staticExchange(s->position, 27, White, 30, 100, occ & ~squareBB(18)), 130);
}

TEST(SeeMove, Chess960CastlingIsEven) {
    // The king takes its rook on a1 (long castling, ending on c1 and d1); the bishop attacks
    // a1, where neither piece stands afterwards.
    auto s = std::make_unique<Search>();
    ASSERT_TRUE(s->position.setFen("4k3/8/8/8/3b4/8/8/RK6 w A - 0 1", true));
    EXPECT_EQ(s->seeMove(moveOf(*s, "b1a1")), 0);
    // A king move onto a square the bishop covers is still judged as before.
    EXPECT_EQ(s->seeMove(encodeMove(57, 49, 0, 0, WhiteKing)), -20000);
}

TEST(SeeMove, BelowAgreesWithTheExchangeValue) {
    // seeBelow decides many moves from the bounds alone; at every threshold around the
    // exchange value it must give what comparing seeMove gives, for every kind of move.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1",
        "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 4 11",
    };
    for (const char* fen : fens) {
        auto s = searchOn(fen);
        MoveList list;
        generateAll(s->position, list);
        for (uint64_t i = 0; i < list.count; ++i) {
            const Move m = list[i];
            const int see = s->seeMove(m);
            for (int threshold : {see - 1, see, see + 1, -1000, -250, -80, 0, 100, 320, 1000})
                EXPECT_EQ(s->seeBelow(m, threshold), see < threshold)
                    << fen << " " << moveToUci(m) << " threshold " << threshold;
        }
    }
    auto s = std::make_unique<Search>();
    ASSERT_TRUE(s->position.setFen("4k3/8/8/8/3b4/8/8/RK6 w A - 0 1", true));
    EXPECT_FALSE(s->seeBelow(moveOf(*s, "b1a1"), 0)) << "Chess960 castling is even";
    EXPECT_TRUE(s->seeBelow(moveOf(*s, "b1a1"), 1));
}
