// Move ordering: the score classes, the selection order and the cut-off updates.
#include <utility>

#include "board/random.h"
#include "search/ordering.h"
#include "search_helpers.h"

namespace {

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

MoveList listOf(std::initializer_list<Move> moves) {
    MoveList list;
    for (Move m : moves)
        list.add(m);
    return list;
}

}  // namespace

TEST(ScoreMoves, CaptureAndPromotionKeysRankVictimThenAttacker) {
    auto s = searchOn(Start);
    struct Case {
        Move move;
        int32_t score;
    } cases[] = {
        {encodeMove(36, 27, 0, BlackQueen, WhitePawn), 6000000 + 10 * 1000 - 100},    // PxQ
        {encodeMove(36, 27, 0, BlackPawn, WhiteQueen), 6000000 + 10 * 100 - 1000},    // QxP
        {encodeMove(8, 0, WhiteQueen, 0, WhitePawn), 6000000 + 10 * 1000 - 100},      // a8=Q
        {encodeMove(9, 0, WhiteKnight, BlackRook, WhitePawn), 6000000 + 8100 - 100},  // bxa8=N
        {encodeMove(36, 27, 0, BlackPawn, WhiteKing), 6000000 + 1000 - 20000},        // KxP
    };
    MoveList list;
    for (const Case& c : cases)
        list.add(c.move);
    s->scoreMoves(list, NoMove, 0);
    for (uint64_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.entries[i].score, cases[i].score) << i;
        EXPECT_GT(list.entries[i].score, KillerScore) << "every tactical move ranks above killers";
    }
}

TEST(ScoreMoves, HashMoveGoesFirstAndKeepsTheOthersScores) {
    auto s = searchOn(Start);
    const Move quiet = encodeMove(52, 44, 0, 0, WhitePawn);
    const Move killer = encodeMove(62, 45, 0, 0, WhiteKnight);
    const Move capture = encodeMove(36, 27, 0, BlackPawn, WhiteQueen);
    s->killers[0][1] = killer;
    MoveList list = listOf({quiet, killer, capture});
    s->scoreMoves(list, capture, 0);
    EXPECT_EQ(list.entries[0].move, capture);
    EXPECT_EQ(list.entries[0].score, TtMoveScore) << "a capturing hash move still scores 7000000";
    EXPECT_EQ(list.entries[1].move, killer);
    EXPECT_EQ(list.entries[1].score, KillerScore);
    EXPECT_EQ(list.entries[2].move, quiet) << "the displaced first entry keeps its place";
    EXPECT_EQ(list.entries[2].score, 0);
}

TEST(ScoreMoves, QuietMovesAddTheirThreeHistories) {
    auto s = searchOn(Start);
    const Move quiet = encodeMove(62, 45, 0, 0, WhiteKnight);  // Ng1f3
    const Move m1 = encodeMove(12, 28, 0, 0, BlackPawn);       // e7e5 at ply - 1
    const Move m2 = encodeMove(52, 36, 0, 0, WhitePawn);       // e2e4 at ply - 2
    s->history[White][62][45] = 7;
    s->counterMoveHistory[BlackPawn][28][WhiteKnight][45] = 11;
    s->followUpHistory[WhitePawn][36][WhiteKnight][45] = 13;
    s->moveStack[1] = m2;
    s->pieceStack[1] = WhitePawn;
    s->moveStack[2] = m1;
    s->pieceStack[2] = BlackPawn;

    struct Case {
        int ply;
        int32_t score;
    } cases[] = {{3, 700 + 11 + 13}, {2, 700}, {0, 700}};
    // At ply 2 the move at ply - 1 is moveStack[1] (a white pawn move into e4): its entry
    // for the knight is zero, and the follow-up table has no ply - 2 move (moveStack[0] = 0).
    for (const Case& c : cases) {
        MoveList list = listOf({quiet});
        s->setContinuation(c.ply);
        s->scoreMoves(list, NoMove, c.ply);
        EXPECT_EQ(list.entries[0].score, c.score) << "ply " << c.ply;
    }

    // A null move at ply - 1 contributes nothing, whatever the table holds for square 0.
    s->moveStack[2] = NoMove;
    s->counterMoveHistory[BlackPawn][0][WhiteKnight][45] = 999;
    MoveList list = listOf({quiet});
    s->setContinuation(3);
    s->scoreMoves(list, NoMove, 3);
    EXPECT_EQ(list.entries[0].score, 700 + 13);
}

TEST(PickNextMove, BestFirstEarliestAmongEquals) {
    auto s = searchOn(Start);
    MoveList list = listOf({1, 2, 3, 4, 5});
    const int32_t scores[] = {5, 9, 3, 9, 1};
    for (int i = 0; i < 5; ++i)
        list.entries[i].score = scores[i];
    const Move expected[] = {2, 4, 1, 3, 5};
    for (uint64_t i = 0; i < 5; ++i)
        EXPECT_EQ(s->pickNextMove(list, i), expected[i]) << i;
}

// The selection trades entries without branching on the comparison; it must leave every
// entry exactly where the plain rule (exchange entries i and j whenever j scores strictly
// more) leaves it, ties and negative scores included, since later picks depend on it.
TEST(PickNextMove, LeavesTheListAsThePlainExchangeRuleDoes) {
    auto s = searchOn(Start);
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t range) { return nextRandom(seed) % range; };
    const int32_t spreads[] = {3, 40, 2000000000};  // many ties, some, almost none
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t spread = spreads[trial % 3];
        MoveList list, plain;
        const uint64_t count = 1 + next(MAX_MOVES);
        for (uint64_t k = 0; k < count; ++k) {
            list.add(Move(k + 1));
            list.entries[k].score = int32_t(int64_t(next(2 * uint64_t(spread) + 1)) - spread);
        }
        plain = list;
        for (uint64_t i = 0; i < count; ++i) {
            if (i > 0 || plain.entries[0].score != TtMoveScore)
                for (uint64_t j = i + 1; j < count; ++j)
                    if (plain.entries[j].score > plain.entries[i].score)
                        std::swap(plain.entries[i], plain.entries[j]);
            ASSERT_EQ(s->pickNextMove(list, i), plain.entries[i].move) << trial << " " << i;
            for (uint64_t k = 0; k < count; ++k) {
                ASSERT_EQ(list.entries[k].move, plain.entries[k].move) << trial << " " << i;
                ASSERT_EQ(list.entries[k].score, plain.entries[k].score) << trial << " " << i;
            }
        }
    }
}

TEST(PickNextMove, HashMoveAtTheFrontIsTakenWithoutSelection) {
    auto s = searchOn(Start);
    MoveList list = listOf({1, 2, 3});
    list.entries[0].score = TtMoveScore;
    list.entries[1].score = 0;
    list.entries[2].score = TtMoveScore + 1;
    EXPECT_EQ(s->pickNextMove(list, 0), 1u);
    EXPECT_EQ(list.entries[2].move, 3u) << "no entry moves";
    // Without the hash-move score at the front, the usual selection runs.
    list.entries[0].score = 10;
    EXPECT_EQ(s->pickNextMove(list, 0), 3u);
}

TEST(UpdateCutoff, HistoriesGainForTheCutMoveAndLoseForTheOthers) {
    auto s = searchOn(Start);
    const Move a = encodeMove(52, 44, 0, 0, WhitePawn);
    const Move b = encodeMove(57, 42, 0, 0, WhiteKnight);
    const Move c = encodeMove(62, 45, 0, 0, WhiteKnight);
    const Move m1 = encodeMove(12, 28, 0, 0, BlackPawn);
    const Move m2 = encodeMove(51, 35, 0, 0, WhitePawn);
    s->moveStack[4] = m1;
    s->pieceStack[4] = BlackPawn;
    s->moveStack[3] = m2;
    s->pieceStack[3] = WhitePawn;
    s->setContinuation(5);
    const Move tried[] = {a, b, c};

    auto values = [&](Move q) {
        return std::array<int32_t, 3>{s->history[White][moveFrom(q)][moveTo(q)],
                                      s->counterMoveHistory[BlackPawn][28][movePiece(q)][moveTo(q)],
                                      s->followUpHistory[WhitePawn][35][movePiece(q)][moveTo(q)]};
    };

    // Depth 4: bonus 16; from zero each entry moves by 32 * 16 = 512.
    s->updateCutoff(c, tried, 3, 4, 5);
    for (int32_t v : values(c))
        EXPECT_EQ(v, 512);
    for (Move q : {a, b})
        for (int32_t v : values(q))
            EXPECT_EQ(v, -512);
    EXPECT_EQ(s->killers[5][0], c);

    // Again: the step is damped by the value already there, truncating toward zero.
    s->updateCutoff(c, tried, 3, 4, 5);
    for (int32_t v : values(c))
        EXPECT_EQ(v, 512 + 512 - 16);
    for (Move q : {a, b})
        for (int32_t v : values(q))
            EXPECT_EQ(v, -512 - 512 + 16);
    EXPECT_EQ(s->killers[5][0], c);
    EXPECT_EQ(s->killers[5][1], NoMove) << "the same killer does not fill both slots";

    // Depth 30 caps the bonus at 400; repeated cut-offs stay within +-16384.
    for (int k = 0; k < 2000; ++k)
        s->updateCutoff(c, tried, 3, 30, 5);
    for (int32_t v : values(c)) {
        EXPECT_LE(v, 16384);
        EXPECT_GT(v, 16000);
    }
    for (int32_t v : values(a)) {
        EXPECT_GE(v, -16384);
        EXPECT_LT(v, -16000);
    }
}

TEST(UpdateCutoff, NearTheRootOnlyKillersChange) {
    auto s = searchOn(Start);
    const Move a = encodeMove(52, 44, 0, 0, WhitePawn);
    const Move c = encodeMove(62, 45, 0, 0, WhiteKnight);
    const Move tried[] = {a, c};
    for (int ply = 0; ply <= 2; ++ply) {
        s->killers[ply][0] = a;
        s->setContinuation(ply);
        s->updateCutoff(c, tried, 2, 6, ply);
        EXPECT_EQ(s->history[White][62][45], 0) << ply;
        EXPECT_EQ(s->history[White][52][44], 0) << ply;
        EXPECT_EQ(s->killers[ply][0], c) << ply;
        EXPECT_EQ(s->killers[ply][1], a) << ply;
    }
}
