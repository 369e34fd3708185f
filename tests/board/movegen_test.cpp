// Move generation: emission order, promotions, tactical subset, evasions, castling, check mask.
#include "board/attacks.h"
#include "tests/board/board_helpers.h"
#include "tests/support.h"

namespace {

using Texts = std::vector<std::string>;

// Pawn moves come before knight moves, and within a kind the higher square number goes first: h2
// is 55 and a2 is 48. A pawn's single step precedes its double step.
TEST(MoveGen, StartPositionOrder) {
    Position pos;
    pos.setStart();
    MoveList list;
    // Without the reset the 20 moves would land behind 99 stale entries.
    list.count = 99;  // a used list is reset
    generateAll(pos, list);
    Texts expected = {"h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4", "e2e3",
                      "e2e4", "d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4",
                      "a2a3", "a2a4", "g1h3", "g1f3", "b1c3", "b1a3"};
    EXPECT_EQ(uciList(list), expected);
    EXPECT_EQ(legalOf(pos, list).size(), 20u);
}

TEST(MoveGen, PromotionOrder) {
    Position pos;
    setFenOrFail(pos, "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    MoveList list;
    generateAll(pos, list);
    Texts all = uciList(list);
    ASSERT_GE(all.size(), 8u);
    // Only the first eight entries are compared, because king moves follow. The quiet promotions
    // come before the capturing ones, both in the order queen, rook, bishop, knight.
    EXPECT_EQ(Texts(all.begin(), all.begin() + 8),
              (Texts{"b7b8q", "b7b8r", "b7b8b", "b7b8n", "b7a8q", "b7a8r", "b7a8b", "b7a8n"}));
    EXPECT_EQ(movePromotion(list[0]), WhiteQueen);
    EXPECT_EQ(movePromotion(list[3]), WhiteKnight);
    EXPECT_EQ(moveCaptured(list[4]), BlackRook);
    EXPECT_EQ(movePiece(list[4]), WhitePawn);

    generateTactical(pos, list);
    // The quiet b7b8q is kept, while b7a8r is left out although it captures.
    EXPECT_EQ(uciList(list), (Texts{"b7b8q", "b7a8q"}));

    // Black promotes towards rank 1 with black piece codes.
    setFenOrFail(pos, "4k3/8/8/8/8/8/6p1/4K2R b - - 0 1");
    generateAll(pos, list);
    all = uciList(list);
    EXPECT_EQ(Texts(all.begin(), all.begin() + 8),
              (Texts{"g2g1q", "g2g1r", "g2g1b", "g2g1n", "g2h1q", "g2h1r", "g2h1b", "g2h1n"}));
    EXPECT_EQ(movePromotion(list[0]), BlackQueen);
    EXPECT_EQ(movePromotion(list[7]), BlackKnight);
}

// The tactical generator gives exactly the captures and queen promotions of the full one.
void expectTacticalSubset(Position& pos) {
    MoveList all, tactical;
    generateAll(pos, all);
    generateTactical(pos, tactical);
    std::vector<Move> expected, got;
    for (uint64_t i = 0; i < all.count; i++) {
        Move m = all[i];
        Piece promo = movePromotion(m);
        // The promotion test has to come first: a capture that promotes to a rook is not wanted,
        // while a quiet queen promotion is. Only moves without a promotion are judged by
        // isCapture.
        bool wanted = promo ? pieceKind(promo) == Queen : isCapture(m);
        if (wanted) expected.push_back(m);
    }
    for (uint64_t i = 0; i < tactical.count; i++)
        got.push_back(tactical[i]);
    // Both sides are sorted because the order is not under test; a missing, extra or repeated move
    // still makes the vectors differ.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST(MoveGen, TacticalIsCapturesAndQueenPromotions) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        setFenOrFail(pos, fen);
        expectTacticalSubset(pos);
        // And one ply further, over every reply.
        MoveList list;
        generateAll(pos, list);
        for (uint64_t i = 0; i < list.count; i++) {
            // A generated move may leave its own king in check; makeMove then returns false, and
            // that call is not paired with an unmakeMove.
            if (!pos.makeMove(list[i])) continue;
            expectTacticalSubset(pos);
            pos.unmakeMove();
        }
    }
}

TEST(MoveGen, EnPassantForBothAttackers) {
    Position pos;
    // The e5 pawn is pinned against the king on c3 by the bishop on f6.
    setFenOrFail(pos, "4k3/8/5b2/2PpP3/8/2K5/8/8 w - d6 0 1");
    MoveList list;
    generateAll(pos, list);
    std::vector<Move> ep;
    for (uint64_t i = 0; i < list.count; i++)
        if (moveTo(list[i]) == 19 && isCapture(list[i])) ep.push_back(list[i]);
    ASSERT_EQ(ep.size(), 2u);
    EXPECT_EQ(moveToUci(ep[0]), "e5d6");  // higher square first
    EXPECT_EQ(moveToUci(ep[1]), "c5d6");
    // Square 19, d6, is empty on the board, so the generator has to write the captured pawn into
    // the word itself.
    EXPECT_EQ(moveCaptured(ep[0]), BlackPawn);
    // When the pawn leaves e5, the line f6-e5-d4-c3 opens onto the king, so makeMove refuses.
    // After c5d6 the e5 pawn still blocks that line. The generator emits both and leaves the pin
    // to makeMove.
    EXPECT_FALSE(pos.makeMove(ep[0]));
    EXPECT_TRUE(pos.makeMove(ep[1]));
    pos.unmakeMove();

    generateTactical(pos, list);
    EXPECT_EQ(uciList(list), (Texts{"e5f6", "e5d6", "c5d6"}));
}

TEST(MoveGen, EvasionsFromAKnightCheck) {
    Position pos;
    setFenOrFail(pos, "4k3/8/8/8/8/R4n2/8/3BK3 w - - 0 1");
    ASSERT_TRUE(pos.inCheck());
    // A knight's check cannot be blocked, so the mask is just the knight's own square, f3.
    EXPECT_EQ(checkMask(pos), SquareBB[45]);
    MoveList list;
    generateEvasions(pos, list);
    Texts texts = uciList(list);
    ASSERT_FALSE(texts.empty());
    // King moves come first, then the captures of the knight; nothing else.
    size_t i = 0;
    while (i < list.count && pieceKind(movePiece(list[i])) == King)
        i++;
    // The king can go to e2, f2 and f1, while d2 is attacked by the knight. The count is a lower
    // bound, so an emitted step to an attacked square would not fail this line.
    EXPECT_GE(i, 3u);
    EXPECT_EQ(Texts(texts.begin() + long(i), texts.end()), (Texts{"d1f3", "a3f3"}));

    MoveList all;
    generateAll(pos, all);
    // The evasion list may hold moves that makeMove refuses; what has to match is the set of legal
    // moves from the full generator.
    EXPECT_EQ(legalOf(pos, list), legalOf(pos, all));
}

TEST(MoveGen, EvasionsFromASliderCheck) {
    Position pos;
    // Rook check along the e-file: block on e2..e7 or take on e8; the king may not step to e2.
    setFenOrFail(pos, "k3r3/8/8/8/8/8/1B3PP1/2R1K1N1 w - - 0 1");
    ASSERT_TRUE(pos.inCheck());
    MoveList list;
    generateEvasions(pos, list);
    // This looks at the raw list, so the generator itself has to drop the step to e2; a later
    // refusal by makeMove would not be enough.
    for (uint64_t i = 0; i < list.count; i++)
        EXPECT_NE(moveToUci(list[i]), "e1e2");
    // Only g1e2 is wanted of these three: it blocks the e-file, while f2f3 does not and c1e1 would
    // land on White's own king.
    for (const char* m : {"c1e1", "g1e2", "f2f3"}) {
        bool found = false;
        for (uint64_t i = 0; i < list.count; i++)
            found |= moveToUci(list[i]) == m;
        EXPECT_EQ(found, std::string(m) == "g1e2") << m;
    }
    MoveList all;
    generateAll(pos, all);
    EXPECT_EQ(legalOf(pos, list), legalOf(pos, all));
}

TEST(MoveGen, DoubleCheckLeavesOnlyKingMoves) {
    Position pos;
    setFenOrFail(pos, "k3r3/8/2N5/7R/1b6/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(pos.inCheck());
    // With two checkers the mask joins both lines, so a square in it may answer one check and
    // leave the other standing.
    Bitboard m = checkMask(pos);
    EXPECT_TRUE(m & SquareBB[4]);   // the rook on e8
    EXPECT_TRUE(m & SquareBB[33]);  // the bishop on b4
    EXPECT_TRUE(m & SquareBB[28]);  // e5, between the rook and the king
    EXPECT_TRUE(m & SquareBB[51]);  // d2, between the bishop and the king
    MoveList list;
    generateEvasions(pos, list);
    bool capture = false, block = false;
    for (uint64_t i = 0; i < list.count; i++) {
        Move mv = list[i];
        capture |= moveToUci(mv) == "c6b4";
        block |= moveToUci(mv) == "h5e5";
        // Moves of other pieces may still be in the list, so a caller cannot take an evasion as
        // legal before makeMove accepts it.
        if (pieceKind(movePiece(mv)) != King) {
            EXPECT_FALSE(pos.makeMove(mv)) << moveToUci(mv);
        }
    }
    // c6b4 takes the bishop and h5e5 blocks the rook. Both are expected in the list, as the
    // generator does not narrow a double check down to king moves.
    EXPECT_TRUE(capture);
    EXPECT_TRUE(block);
}

TEST(MoveGen, EvasionsMatchAllMovesAcrossPositionsInCheck) {
    // In the first position Black's e4d3 lands on d3 while the checking pawn stands on d4, so
    // filtering moves by the checker's square alone would lose the en-passant capture.
    const char* fens[] = {
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",   // checked by a pawn that can be taken en passant
        "4k3/8/8/8/1b6/8/5N2/R3K3 w Q - 0 1",  // bishop check, castling right kept
        "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1",     // pawn check
        "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1",  // no castling out of check
        "r3k2r/8/8/8/8/8/8/R3K2q w Qkq - 0 1", "4k3/8/8/8/8/8/5q2/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        setFenOrFail(pos, fen);
        ASSERT_TRUE(pos.inCheck());
        MoveList evasions, all;
        generateEvasions(pos, evasions);
        generateAll(pos, all);
        EXPECT_EQ(legalOf(pos, evasions), legalOf(pos, all));
        // Castling is looked for in the raw evasion list, so the check does not lean on makeMove
        // refusing it.
        for (uint64_t i = 0; i < evasions.count; i++) {
            EXPECT_NE(evasions[i], CastleMoves[pos.side][0]);
            EXPECT_NE(evasions[i], CastleMoves[pos.side][1]);
        }
    }
}

// The king's start, transit and target squares must not be attacked, and the squares between king
// and rook must be empty. So b1 matters when it is occupied but not when it is attacked.
TEST(MoveGen, CastlingConditions) {
    struct Case {
        const char* fen;
        bool shortOk, longOk;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},    // f1 attacked
        {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // g1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},    // d1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // c1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},    // b1 attacked: allowed
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},  // in check
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},    // b1 occupied
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", false, true},    // g1 occupied
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", true, false},      // right missing
        {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", false, true},    // black: f8 attacked
        {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", true, true},    // black: b8 attacked
        {"rn2k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, false},
    };
    for (const Case& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen);
        // The second argument is 0 for short and 1 for long castling. The answer covers attacks
        // and occupied squares as well as the right itself, and the generator must agree with it.
        EXPECT_EQ(pos.canCastle(pos.side, 0), c.shortOk) << c.fen;
        EXPECT_EQ(pos.canCastle(pos.side, 1), c.longOk) << c.fen;
        MoveList list;
        generateAll(pos, list);
        bool hasShort = false, hasLong = false;
        for (uint64_t i = 0; i < list.count; i++) {
            hasShort |= list[i] == CastleMoves[pos.side][0];
            hasLong |= list[i] == CastleMoves[pos.side][1];
        }
        EXPECT_EQ(hasShort, c.shortOk) << c.fen;
        EXPECT_EQ(hasLong, c.longOk) << c.fen;
        if (hasShort && hasLong) {  // short castling is emitted first, at the end of the list
            EXPECT_EQ(list[list.count - 2], CastleMoves[pos.side][0]);
            EXPECT_EQ(list[list.count - 1], CastleMoves[pos.side][1]);
        }
    }
}

TEST(MoveGen, CheckMaskOfSliderIncludesTheLine) {
    Position pos;
    setFenOrFail(pos, "4k3/8/8/8/8/8/8/q3K3 w - - 0 1");
    // The mask holds the queen's square a1 and the squares b1 to d1 in between; the king's own
    // square, 60, stays out.
    EXPECT_EQ(checkMask(pos), SquareBB[56] | SquareBB[57] | SquareBB[58] | SquareBB[59]);
    pos.setStart();
    // Without a check the mask is empty, so used as a target filter it would let no move through.
    EXPECT_EQ(checkMask(pos), 0u);
}

TEST(MoveGen, NoDuplicatesAndFieldsMatchTheBoard) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",  // 218 legal moves
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        setFenOrFail(pos, fen);
        MoveList list;
        generateAll(pos, list);
        std::vector<Move> moves(list.count);
        for (uint64_t i = 0; i < list.count; i++) {
            Move m = list[i];
            moves[i] = m;
            EXPECT_EQ(movePiece(m), pos.board[moveFrom(m)]);
            EXPECT_EQ(pieceColor(movePiece(m)), pos.side);
            // An en-passant capture is left out of the comparison below: its target square is
            // empty on the board, yet the word names a captured pawn.
            bool ep = moveTo(m) == pos.ep && pieceKind(movePiece(m)) == Pawn;
            if (!ep) {
                EXPECT_EQ(moveCaptured(m), pos.board[moveTo(m)]);
            }
            // A move word uses only its low 24 bits.
            EXPECT_EQ(m >> 24, 0u);
        }
        std::sort(moves.begin(), moves.end());
        EXPECT_EQ(std::adjacent_find(moves.begin(), moves.end()), moves.end());
    }
    Position pos;
    setFenOrFail(pos, fens[2]);
    MoveList list;
    generateAll(pos, list);
    // Only moves that makeMove accepts are counted, and the list needs room for at least these
    // 218.
    EXPECT_EQ(legalOf(pos, list).size(), 218u);
}

}  // namespace
