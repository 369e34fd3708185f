// Move text: coordinate output, SAN with disambiguation, and reading either form; FEN output.
#include "tests/board/board_helpers.h"
#include "tests/support.h"

namespace {

// Checks the two ways of writing a move and how they are read back, then the FEN writer. Squares
// count from a8 = 0 along the rows to h1 = 63, so 52 is e2 and 36 is e4. Most tests are tables of
// FEN, text and expected result: the position is loaded, sanOf or parseMove does the conversion,
// and the hash key or undo count is compared afterwards to prove the position was left as it was
// found. The Chess960 test runs the same board under both rule sets, and the last test plays moves
// to see the FEN fields change.
TEST(Notation, CoordinateText) {
    EXPECT_EQ(moveToUci(encodeMove(52, 36, 0, 0, WhitePawn)), "e2e4");
    EXPECT_EQ(moveToUci(encodeMove(12, 4, WhiteQueen, 0, WhitePawn)), "e7e8q");
    // The third argument is the promotion piece and the fourth the captured one. The promotion
    // letter is lower case for either side: a white queen gives q above, a black knight n here,
    // and the capture leaves no mark in the text.
    EXPECT_EQ(moveToUci(encodeMove(49, 56, BlackKnight, WhiteRook, BlackPawn)), "b2a1n");
    EXPECT_EQ(moveToUci(encodeMove(14, 7, WhiteRook, BlackBishop, WhitePawn)), "g7h8r");
    EXPECT_EQ(moveToUci(encodeMove(49, 57, BlackBishop, 0, BlackPawn)), "b2b1b");
    EXPECT_EQ(moveToUci(WhiteShortCastle), "e1g1");
    EXPECT_EQ(moveToUci(BlackLongCastle), "e8c8");
    EXPECT_EQ(moveToUci(encodeMove(0, 63, 0, 0, WhiteQueen)), "a8h1");
}

// Finds the move by its coordinate text, then passes the full generated list to moveToSan, which
// needs the rival moves to choose a disambiguation. The list may hold moves that leave the king in
// check. When nothing matches, "?" comes back, which equals no expected SAN and so fails the
// comparison.
std::string sanOf(Position& pos, const std::string& uci) {
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; i++)
        if (moveToUci(list[i]) == uci) return moveToSan(list[i], pos, list);
    return "?";
}

TEST(Notation, SanWriting) {
    // The file letter is tried first, then the rank digit, then both. With queens on a1, c1 and a3
    // all reaching b2, c1 needs its file alone (Qcb2), a3 shares its file with a1 but not its rank
    // (Q3b2), and a1 shares one with each rival (Qa1b2). Checks get no suffix: Ra1 attacks the
    // king on e1 along an empty rank and is still written plain.
    struct Case {
        const char* fen;
        const char* uci;
        const char* san;
    } cases[] = {
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3e5", "Ne5"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "c1b2", "Qcb2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a3b2", "Q3b2"},
        {"4r1k1/8/8/1N6/8/8/4N3/4K3 w - - 0 1", "b5c3", "Nc3"},  // e2 knight is pinned
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "c4d5", "cxd5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", "e8=Q"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7d8n", "exd8=N"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        {"r3k3/8/8/8/8/8/8/N3K3 b q - 0 1", "a8a1", "Rxa1"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "a8a1", "Ra1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1f2", "Kf2"},
    };
    for (const Case& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen);
        uint64_t key = pos.key();
        EXPECT_EQ(sanOf(pos, c.uci), c.san) << c.fen << " " << c.uci;
        // Settling whether a rival such as the pinned e2 knight counts must leave no trace. The
        // key covers placement, side, castling and en passant; the undo count would also reveal a
        // record left on the stack.
        EXPECT_EQ(pos.key(), key);
        EXPECT_EQ(pos.undoCount, 0);
    }
}

// SAN must match the form the writer would give, apart from trailing check or annotation marks. So
// Nd2 fails when two knights reach d2, and Nbc3 fails when the other knight is pinned and plain
// Nc3 is enough. Letter case counts, a promotion needs its piece, and castling is spelled with the
// letter O, not zero.
TEST(Notation, ParseMove) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    struct Case {
        const char* fen;
        const char* text;
        const char* uci;  // "" when nothing matches
    } cases[] = {
        {start, "e2e4", "e2e4"},
        {start, "e4", "e2e4"},
        {start, "e4+", "e2e4"},
        {start, "e4!!", "e2e4"},
        {start, "e4!?", "e2e4"},
        {start, "Nf3", "g1f3"},
        {start, "Nf3+", "g1f3"},
        {start, "e5", ""},
        {start, "e2e5", ""},
        {start, "e2-e4", ""},
        {start, "E4", ""},
        {start, "nf3", ""},
        {start, "", ""},
        {start, "e", ""},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "b1d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nd2", ""},
        {"4r1k1/8/8/1N6/8/8/4N3/4K3 w - - 0 1", "Nc3", "b5c3"},
        {"4r1k1/8/8/1N6/8/8/4N3/4K3 w - - 0 1", "Nbc3", ""},
        {"4r1k1/8/8/1N6/8/8/4N3/4K3 w - - 0 1", "e2c3", ""},  // pinned: illegal
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", "e7e8q"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8", ""},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8Q", ""},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=Q", "e7e8q"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=Q+", "e7e8q"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "exd8=N", "e7d8n"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", "e1g1"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "e1g1"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "0-0", ""},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O-O", ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},
    };
    for (const Case& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen);
        uint64_t key = pos.key();
        Move m = parseMove(c.text, pos);
        // NoMove is turned into an empty string so that rows without a match compare through the
        // same line as the others.
        EXPECT_EQ(m == NoMove ? std::string() : moveToUci(m), c.uci)
            << c.fen << " '" << c.text << "'";
        EXPECT_EQ(pos.key(), key);
        EXPECT_EQ(pos.undoCount, 0);
    }
}

// With Chess960 rules castling is the king taking its own rook, in the list, in coordinate
// text and when read; SAN keeps O-O and O-O-O. Everything else is generated as before.
TEST(Chess960, CastlingTextAndOrder) {
    const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    Position standard, chess960;
    setFenOrFail(standard, fen);
    setFenOrFail(chess960, fen, true);
    MoveList a, b;
    generateAll(standard, a);
    generateAll(chess960, b);
    // Fatal, because the checks below index both lists by position and count back from their ends.
    ASSERT_EQ(a.count, b.count);
    // Castling moves come last, short before long, so the final two entries are left out here and
    // checked one by one below. Adding 2 to i instead of subtracting it from the unsigned count
    // avoids wrapping on a short list.
    for (uint64_t i = 0; i + 2 < a.count; i++)
        EXPECT_EQ(a[i], b[i]) << i;
    EXPECT_EQ(moveToUci(a[a.count - 2]), "e1g1");
    EXPECT_EQ(moveToUci(a[a.count - 1]), "e1c1");
    EXPECT_EQ(moveToUci(b[b.count - 2]), "e1h1");
    EXPECT_EQ(moveToUci(b[b.count - 1]), "e1a1");
    EXPECT_EQ(sanOf(chess960, "e1h1"), "O-O");
    EXPECT_EQ(sanOf(chess960, "e1a1"), "O-O-O");

    const struct {
        const char* text;
        // The standard castling moves are fixed constants, while the Chess960 ones depend on where
        // king and rook stand, so they are taken from the generated list. The king's coordinate
        // text is valid under one rule set only: e1g1 reads as nothing in Chess960, e1h1 as
        // nothing in standard chess.
        Move standardMove, chess960Move;
    } reads[] = {
        {"e1g1", WhiteShortCastle, NoMove},
        {"e1c1", WhiteLongCastle, NoMove},
        {"e1h1", NoMove, b[b.count - 2]},
        {"e1a1", NoMove, b[b.count - 1]},
        {"O-O", WhiteShortCastle, b[b.count - 2]},
        {"O-O-O", WhiteLongCastle, b[b.count - 1]},
        {"e1f1", encodeMove(60, 61, 0, 0, WhiteKing), encodeMove(60, 61, 0, 0, WhiteKing)},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(parseMove(r.text, standard), r.standardMove) << r.text;
        EXPECT_EQ(parseMove(r.text, chess960), r.chess960Move) << r.text;
    }
    // Both positions served all the reads above, so one record left behind by any of them would
    // show up here.
    EXPECT_EQ(standard.undoCount, 0);
    EXPECT_EQ(chess960.undoCount, 0);
}

// FEN out: what setFen reads, written back field for field, and played moves moving every
// field along (castling rights lost, en-passant square, both counters).
TEST(Notation, FenWriting) {
    const struct {
        const char* fen;
        bool chess960;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 17 42", false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
        {"8/5pk1/6p1/7p/R6P/6P1/r4PK1/8 w - - 3 40", false},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", true},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b Gb - 5 9", true},
    };
    for (const auto& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen, c.chess960);
        // Compared as whole text, so rights must come back in the same notation: KQkq style for
        // the standard rows, rook file letters such as GBgb for the Chess960 ones.
        EXPECT_EQ(positionToFen(pos), c.fen);
    }

    Position pos;
    pos.setStart();
    // The queen leaves d8 first so that the black king can step there, which costs Black both
    // rights while White keeps KQ.
    for (const char* move : {"e2e4", "c7c5", "g1f3", "d8c7", "f1e2", "e8d8"}) {
        Move m = parseMove(move, pos);
        ASSERT_NE(m, NoMove) << move;
        ASSERT_TRUE(pos.makeMove(m)) << move;
        // Wrapped in std::string because comparing two char pointers would compare addresses, not
        // text. The e3 square is expected although no black pawn can capture there.
        if (std::string(move) == "e2e4") {
            EXPECT_EQ(positionToFen(pos),
                      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
        }
    }
    // Four quiet moves follow c7c5, hence the 4 in the halfmove clock; three black replies raise
    // the move number from 1 to 4. The en-passant square set by c7c5 is gone again.
    EXPECT_EQ(positionToFen(pos), "rnbk1bnr/ppqppppp/8/2p5/4P3/5N2/PPPPBPPP/RNBQK2R w KQ - 4 4");
}

}  // namespace
