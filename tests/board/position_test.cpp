// Position: FEN reading, incremental state, make/unmake, castling, en passant, repetitions.
#include <cstring>
#include <random>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/keys.h"
#include "eval/tables.h"
#include "tests/board/board_helpers.h"
#include "tests/support.h"

namespace {

// Every member that describes the board and game state (the undo records in use included).
struct Snapshot {
    Bitboard pieceBB[14], colorBB[2];
    Piece board[64];
    int32_t pieceCount[14], material[2], fifty, ply, psqMid, psqEnd, undoCount;
    uint8_t castling;
    Square ep, king[2];
    uint64_t hash, key;
    uint32_t pawnHash;
    Color side;

    explicit Snapshot(const Position& p) {
        std::memcpy(pieceBB, p.pieceBB, sizeof pieceBB);
        std::memcpy(colorBB, p.colorBB, sizeof colorBB);
        std::memcpy(board, p.board, sizeof board);
        std::memcpy(pieceCount, p.pieceCount, sizeof pieceCount);
        material[0] = p.material[0];
        material[1] = p.material[1];
        fifty = p.fifty;
        ply = p.ply;
        psqMid = p.psqMid;
        psqEnd = p.psqEnd;
        undoCount = p.undoCount;
        castling = p.castling;
        ep = p.ep;
        king[0] = p.king[0];
        king[1] = p.king[1];
        hash = p.hash;
        key = p.key();
        pawnHash = p.pawnHash;
        side = p.side;
    }
    bool operator==(const Snapshot& o) const {
        return !std::memcmp(pieceBB, o.pieceBB, sizeof pieceBB) &&
               !std::memcmp(colorBB, o.colorBB, sizeof colorBB) &&
               !std::memcmp(board, o.board, sizeof board) &&
               !std::memcmp(pieceCount, o.pieceCount, sizeof pieceCount) &&
               material[0] == o.material[0] && material[1] == o.material[1] && fifty == o.fifty &&
               ply == o.ply && psqMid == o.psqMid && psqEnd == o.psqEnd &&
               undoCount == o.undoCount && castling == o.castling && ep == o.ep &&
               king[0] == o.king[0] && king[1] == o.king[1] && hash == o.hash && key == o.key &&
               pawnHash == o.pawnHash && side == o.side;
    }
};

// The placement-derived members recomputed from board[] alone must equal the incremental ones.
void expectConsistent(const Position& p) {
    Bitboard pieceBB[14] = {}, colorBB[2] = {};
    int count[14] = {}, material[2] = {}, mid = 0, end = 0;
    uint64_t hash = 0;
    uint32_t pawnHash = 1;
    Square king[2] = {NoSquare, NoSquare};
    for (int s = 0; s < 64; s++) {
        Piece pc = p.board[s];
        if (!pc) continue;
        pieceBB[pc] |= SquareBB[s];
        colorBB[pc & 1] |= SquareBB[s];
        count[pc]++;
        material[pc & 1] += PhaseWeight[pc];
        mid += PieceSquare[pc][s].mid;
        end += PieceSquare[pc][s].end;
        hash ^= PieceKey[s][pc];
        pawnHash ^= PawnKey[s][pc];
        if (pieceKind(pc) == King) king[pc & 1] = Square(s);
    }
    ASSERT_EQ(0, std::memcmp(pieceBB, p.pieceBB, sizeof pieceBB));
    ASSERT_EQ(0, std::memcmp(colorBB, p.colorBB, sizeof colorBB));
    ASSERT_EQ(0, std::memcmp(count, p.pieceCount, sizeof count));
    ASSERT_EQ(material[0], p.material[0]);
    ASSERT_EQ(material[1], p.material[1]);
    ASSERT_EQ(mid, p.psqMid);
    ASSERT_EQ(end, p.psqEnd);
    ASSERT_EQ(hash, p.hash);
    ASSERT_EQ(pawnHash, p.pawnHash);
    ASSERT_EQ(king[0], p.king[0]);
    ASSERT_EQ(king[1], p.king[1]);
    ASSERT_EQ(p.key(), p.hash ^ SideKey[p.side] ^ EpKey[p.ep] ^ CastleKey[p.castling]);
}

// setFen prints nothing, accepted or not: the caller reports a rejected text.
std::string capturedOutputOfSetFen(Position& pos, const std::string& fen, FenError& error,
                                   bool chess960 = false) {
    testing::internal::CaptureStdout();
    error = pos.setFen(fen, chess960).error;
    return testing::internal::GetCapturedStdout();
}

TEST(Position, StartPositionMembers) {
    Position pos;
    pos.setStart();
    EXPECT_EQ(pos.castling, 0x33);
    EXPECT_EQ(pos.ep, 64);
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.side, White);
    EXPECT_EQ(pos.material[White], 32);
    EXPECT_EQ(pos.material[Black], 32);
    EXPECT_EQ(pos.pieceCount[WhitePawn], 8);
    EXPECT_EQ(pos.pieceCount[BlackKnight], 2);
    EXPECT_EQ(pos.king[White], 60);
    EXPECT_EQ(pos.king[Black], 4);
    EXPECT_EQ(pos.board[0], BlackRook);
    EXPECT_EQ(pos.board[59], WhiteQueen);
    EXPECT_EQ(pos.undoCount, 0);
    EXPECT_EQ(pos.psqMid, 0);  // symmetric material and squares cancel out
    expectConsistent(pos);
}

TEST(Position, FenAcceptedAndRejected) {
    using E = FenError;
    struct Case {
        const char* fen;
        FenError error;
    } cases[] = {
        {"8/8/8/8/8/8/8/K6k w - - 0 1", E::None},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", E::Kings},            // one king
        {"k7/8/8/8/8/8/8/KK6 w - - 0 1", E::Kings},          // two white kings
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", E::EnPassant},  // e3 needs Black to move
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", E::None},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3x 0 1", E::None},     // extra characters ignored
        {"4k3/8/8/8/4P3/8/8/4K3 b - e 0 1", E::EnPassant},  // one character
        {"4k3/8/8/8/4P3/8/8/4K3 b - i3 0 1", E::EnPassant},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkx - 0 1", E::Castling},  // bad castling letter
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", E::SideToMove},       // bad side
        {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", E::SideToMove},
        {"4k3/8/8/8/8/8/8/4K2X w - - 0 1", E::Placement},   // bad piece letter
        {"4k3/8/8/8/8/8/8/4K3/9 w - - 0 1", E::Placement},  // digit out of range
        {"4k3/8/8/0/8/8/8/4K3 w - - 0 1", E::Placement},
        {"8/8/8/8/8/8/8/K6kN w - - 0 1", E::Placement},           // a piece past h1
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", E::PawnOnEdge},        // pawn on rank 8
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", E::PawnOnEdge},        // pawn on rank 1
        {"k/8/8/8/8/8/8/K w - - 0 1", E::None},                   // short rows are padded
        {"k7//8/8/8/8/8/8/K7 w - - 0 1", E::None},                // redundant '/' after a full row
        {"4k3/8/8/8/8/8/8/4K3", E::None},                         // optional fields missing
        {"     ", E::Empty},                                      // no fields at all
        {"8/8", E::Empty},                                        // shorter than 5 characters
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", E::OpponentInCheck},  // side not to move in check
        {"4k3/8/8/P7/8/8/PPPPPPPP/4K3 w - - 0 1", E::Material},   // nine pawns
        {"QQQQQQQQ/Q7/8/8/8/8/7k/K7 b - - 0 1", E::None},         // nine queens: eight promoted
        {"QQQQQQQQ/QQ6/8/8/8/8/7k/K7 b - - 0 1", E::Material},    // ten queens cannot happen
        {"QQQQQQQQ/Q7/8/8/8/8/P6k/K7 b - - 0 1", E::Material},    // promotions plus a pawn
        {"NNNNNNNN/NNNNNNNN/8/8/8/8/7k/K7 b - - 0 1", E::Material},  // seventeen white pieces
    };
    for (const Case& c : cases) {
        Position pos;
        FenError error = E::None;
        std::string out = capturedOutputOfSetFen(pos, c.fen, error);
        EXPECT_EQ(int(error), int(c.error)) << c.fen << ": " << fenErrorText(error);
        EXPECT_EQ(out, std::string()) << c.fen;
        if (error == E::None) expectConsistent(pos);
    }
}

TEST(Position, ShortTextLeavesPositionUntouched) {
    Position pos;
    pos.setStart();
    playOrFail(pos, "e2e4");
    Snapshot before(pos);
    FenError error = FenError::None;
    capturedOutputOfSetFen(pos, "8/8", error);
    EXPECT_EQ(int(error), int(FenError::Empty));
    EXPECT_TRUE(Snapshot(pos) == before);
}

TEST(Position, FenFieldValues) {
    Position pos;
    setFenOrFail(pos, "4k3/8/8/8/4P3/8/8/4K3 b - e3 12 1");
    EXPECT_EQ(pos.ep, 44);
    EXPECT_EQ(pos.side, Black);
    EXPECT_EQ(pos.fifty, 12);
    EXPECT_EQ(pos.ply, 1);
    setFenOrFail(pos, "4k3/8/8/8/8/8/8/4K3 w - - -5 0");
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(pos.ply, 0);
    setFenOrFail(pos, "4k3/8/8/8/8/8/8/4K3 w - - 3 10");
    EXPECT_EQ(pos.ply, 18);
    setFenOrFail(pos, "4k3/8/8/8/8/8/8/4K3");
    EXPECT_EQ(pos.side, White);
    EXPECT_EQ(pos.castling, 0);
    EXPECT_EQ(pos.ep, 64);
    // Only letters whose king and rook stand at home give a right.
    setFenOrFail(pos, "r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1");
    EXPECT_EQ(pos.castling, WhiteShort | BlackLong);
    setFenOrFail(pos, "r3k2r/8/8/8/8/8/8/R3K2R w -KQ-kq - 0 1");
    EXPECT_EQ(pos.castling, 0x33);
    setFenOrFail(pos, "1r2k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1");
    EXPECT_EQ(pos.castling, WhiteLong | BlackShort);
    // Several spaces separate like one.
    setFenOrFail(pos, "4k3/8/8/8/8/8/8/4K3   b   -   -  0   7");
    EXPECT_EQ(pos.ply, 13);
}

TEST(Position, EnPassantSquareWithoutItsPawnIsDropped) {
    // A capture onto such a square would remove a piece that is not there.
    Position pos;
    setFenOrFail(pos, "4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(pos.ep, 64);
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; i++)
        EXPECT_FALSE(isCapture(list[i]));
    setFenOrFail(pos, "4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1");  // square occupied
    EXPECT_EQ(pos.ep, 64);
    setFenOrFail(pos, "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(pos.ep, 20);
}

// Walks the tree to `depth`, checking every make/unmake pair and the incremental state.
void walk(Position& pos, int depth, uint64_t& moves) {
    expectConsistent(pos);
    if (testing::Test::HasFatalFailure() || depth == 0) return;
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; i++) {
        Snapshot before(pos);
        Move m = list[i];
        const uint64_t predicted = pos.keyAfter(m);
        bool legal = pos.makeMove(m);
        if (!legal) {
            ASSERT_TRUE(Snapshot(pos) == before) << "illegal " << moveToUci(m) << " not undone";
            continue;
        }
        moves++;
        ASSERT_EQ(pos.key(), predicted) << "keyAfter of " << moveToUci(m);
        const UndoRecord& u = pos.undo[pos.undoCount - 1];
        ASSERT_EQ(u.move, m);
        ASSERT_EQ(u.key, before.key);
        ASSERT_EQ(u.castling, before.castling);
        ASSERT_EQ(u.ep, before.ep);
        ASSERT_EQ(u.fifty, before.fifty);
        ASSERT_EQ(pos.side, before.side ^ 1);
        ASSERT_EQ(pos.ply, before.ply + 1);
        ASSERT_FALSE(pos.isAttacked(pos.king[before.side], pos.side)) << moveToUci(m);
        ASSERT_EQ(pos.fifty,
                  isCapture(m) || pieceKind(movePiece(m)) == Pawn ? 0 : before.fifty + 1);
        walk(pos, depth - 1, moves);
        pos.unmakeMove();
        ASSERT_TRUE(Snapshot(pos) == before) << "unmake of " << moveToUci(m);
    }
}

TEST(Position, MakeUnmakeRestoresEverything) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        setFenOrFail(pos, fen);
        uint64_t moves = 0;
        walk(pos, 3, moves);
        EXPECT_GT(moves, 1000u);
        if (HasFatalFailure()) return;
    }
}

TEST(Position, UnmakeOnEmptyStackChangesNothing) {
    Position pos;
    pos.setStart();
    Snapshot before(pos);
    pos.unmakeMove();
    EXPECT_TRUE(Snapshot(pos) == before);
    pos.unmakeNull();
    EXPECT_TRUE(Snapshot(pos) == before);

    // A pass on top of the stack taken back with unmakeMove is taken back as a pass.
    pos.makeNull();
    pos.unmakeMove();
    EXPECT_TRUE(Snapshot(pos) == before);
}

TEST(Position, DoublePushSetsEnPassantSquare) {
    Position pos;
    pos.setStart();
    playOrFail(pos, "e2e4");
    EXPECT_EQ(pos.ep, 44);  // no black pawn can take, the square is set anyway
    EXPECT_EQ(pos.key(), pos.hash ^ SideKey[Black] ^ EpKey[44] ^ CastleKey[0x33]);
    playOrFail(pos, "g8f6");
    EXPECT_EQ(pos.ep, 64);
}

TEST(Position, EnPassantCaptureRemovesThePassedPawn) {
    Position pos;
    setFenOrFail(pos, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Move m = findMove(pos, "e5d6");
    ASSERT_NE(m, NoMove);
    EXPECT_EQ(moveCaptured(m), BlackPawn);
    Snapshot before(pos);
    ASSERT_TRUE(pos.makeMove(m));
    EXPECT_EQ(pos.board[27], NoPiece);  // d5 emptied
    EXPECT_EQ(pos.board[19], WhitePawn);
    EXPECT_EQ(pos.pieceCount[BlackPawn], 0);
    expectConsistent(pos);
    pos.unmakeMove();
    EXPECT_TRUE(Snapshot(pos) == before);
}

TEST(Position, CastlingRightsFollowKingsAndRooks) {
    struct Case {
        const char* fen;
        const char* move;
        int rightsAfter;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", WhiteLong | BlackLong},  // takes h8
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", WhiteShort | BlackShort},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", BlackShort | BlackLong},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", BlackShort | BlackLong},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h7", WhiteShort | WhiteLong | BlackLong},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", WhiteShort | WhiteLong},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", WhiteShort | BlackShort | BlackLong},
    };
    for (const Case& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen);
        playOrFail(pos, c.move);
        EXPECT_EQ(pos.castling, c.rightsAfter) << c.fen << " " << c.move;
        expectConsistent(pos);
    }
}

TEST(Position, CastlingMovesTheRook) {
    struct Case {
        const char* fen;
        const char* move;
        int kingTo, rookFrom, rookTo;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 62, 63, 61},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 58, 56, 59},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", 6, 7, 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 2, 0, 3},
    };
    for (const Case& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen);
        Snapshot before(pos);
        playOrFail(pos, c.move);
        Color us = before.side;
        EXPECT_EQ(pos.king[us], c.kingTo) << c.move;
        EXPECT_EQ(pos.board[c.kingTo], King | us);
        EXPECT_EQ(pos.board[c.rookFrom], NoPiece);
        EXPECT_EQ(pos.board[c.rookTo], Rook | us);
        expectConsistent(pos);
        pos.unmakeMove();
        EXPECT_TRUE(Snapshot(pos) == before) << c.move;
    }
}

TEST(Position, PromotionReplacesThePawn) {
    Position pos;
    setFenOrFail(pos, "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    Snapshot before(pos);
    playOrFail(pos, "e7d8n");
    EXPECT_EQ(pos.board[3], WhiteKnight);
    EXPECT_EQ(pos.pieceCount[WhitePawn], 0);
    EXPECT_EQ(pos.pieceCount[BlackRook], 0);
    EXPECT_EQ(pos.material[White], 3);
    EXPECT_EQ(pos.material[Black], 0);
    expectConsistent(pos);
    pos.unmakeMove();
    EXPECT_TRUE(Snapshot(pos) == before);
}

TEST(Position, IllegalMoveIsRefusedAndUndone) {
    Position pos;
    setFenOrFail(pos, "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    Snapshot before(pos);
    Move m = findMove(pos, "e1f1");
    ASSERT_NE(m, NoMove);
    EXPECT_TRUE(pos.makeMove(m));
    pos.unmakeMove();
    Move bad = findMove(pos, "e1d2");  // still on the rook's rank
    ASSERT_NE(bad, NoMove);
    EXPECT_FALSE(pos.makeMove(bad));
    EXPECT_TRUE(Snapshot(pos) == before);
}

TEST(Position, NullMove) {
    Position pos;
    pos.setStart();
    playOrFail(pos, "e2e4");
    Snapshot before(pos);
    const uint64_t predicted = pos.keyAfterNull();
    pos.makeNull();
    EXPECT_EQ(pos.key(), predicted);
    EXPECT_EQ(pos.side, White);
    EXPECT_EQ(pos.ep, 64);
    EXPECT_EQ(pos.fifty, before.fifty);
    EXPECT_EQ(pos.ply, before.ply + 1);
    EXPECT_EQ(pos.undo[pos.undoCount - 1].move, NoMove);
    EXPECT_EQ(pos.undo[pos.undoCount - 1].key, before.key);
    EXPECT_NE(pos.key(), before.key);
    pos.unmakeNull();
    EXPECT_TRUE(Snapshot(pos) == before);
}

TEST(Position, Repetitions) {
    Position pos;
    pos.setStart();
    EXPECT_EQ(pos.repetitions(), 1);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (const char* m : shuffle)
        playOrFail(pos, m);
    EXPECT_EQ(pos.repetitions(), 2);
    for (const char* m : shuffle)
        playOrFail(pos, m);
    EXPECT_EQ(pos.repetitions(), 3);

    // A pawn move ends the history that can repeat. (Right after it the en-passant square
    // is part of the key, so the position to repeat is the one after Black's reply.)
    playOrFail(pos, "e2e4");
    EXPECT_EQ(pos.repetitions(), 1);
    playOrFail(pos, "g8f6");
    EXPECT_EQ(pos.repetitions(), 1);
    const char* shuffle2[] = {"g1f3", "f6g8", "f3g1", "g8f6"};
    for (const char* m : shuffle2)
        playOrFail(pos, m);
    EXPECT_EQ(pos.repetitions(), 2);

    // So does a null move.
    pos.makeNull();
    pos.makeNull();
    EXPECT_EQ(pos.repetitions(), 1);
}

TEST(Position, TrimHistoryKeepsTheNewestRecords) {
    Position pos;
    pos.setStart();
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<uint64_t> keys;
    for (int round = 0; round < 3; round++)
        for (const char* m : shuffle) {
            keys.push_back(pos.key());
            playOrFail(pos, m);
        }
    EXPECT_EQ(pos.repetitions(), 4);
    Snapshot current(pos);

    pos.trimHistory(6);
    EXPECT_EQ(pos.undoCount, 6);
    EXPECT_EQ(pos.repetitions(), 2);  // only the last six moves can be seen
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(pos.undo[i].key, keys[6 + i]);
    pos.trimHistory(100);  // nothing to drop
    EXPECT_EQ(pos.undoCount, 6);

    // The kept moves still take back correctly.
    for (int i = 0; i < 6; i++)
        pos.unmakeMove();
    EXPECT_EQ(pos.key(), keys[6]);
    EXPECT_EQ(pos.undoCount, 0);
    pos.unmakeMove();
    EXPECT_EQ(pos.key(), keys[6]);
    expectConsistent(pos);

    pos.trimHistory(0);
    EXPECT_EQ(pos.undoCount, 0);
    (void)current;
}

TEST(Position, AttackTest) {
    Position pos;
    setFenOrFail(pos, "4k3/8/8/3p4/8/2n5/8/B3K2R w - - 0 1");
    struct Case {
        int square;
        Color by;
        bool attacked;
    } cases[] = {
        {36, Black, true},   // e4 by the d5 pawn
        {44, Black, false},  // e3: the pawn attacks south only
        {59, Black, true},   // d1 by the knight
        {62, White, true},   // g1 by the rook
        {7, White, true},    // h8 up the open file
        {49, White, true},   // b2 on the bishop's diagonal
        {35, White, false},  // d4: the knight on c3 blocks the diagonal
        {12, Black, true},   // e7 by the king
        {60, Black, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pos.isAttacked(c.square, c.by), c.attacked) << c.square << " " << c.by;
}

TEST(Position, PawnTableIsOwnedAndCleared) {
    Position pos;
    for (int i : {0, 1, PAWN_TABLE_SIZE - 1})
        EXPECT_EQ(pos.pawnTable[i].entryKey, 0u);
    pos.pawnTable[77].entryKey = 1234;
    pos.setStart();
    EXPECT_EQ(pos.pawnTable[77].entryKey, 1234u);  // FEN reading leaves the cache alone
    pos.clearPawnTable();
    EXPECT_EQ(pos.pawnTable[77].entryKey, 0u);
}

TEST(Position, MutatedFenTextIsRejectedOrPlayable) {
    // Random edits of valid texts: each is either refused or gives a position whose
    // state is consistent and on which every generated move makes and unmakes cleanly.
    const std::string seeds[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    const std::string alphabet = "pnbrqkPNBRQK0123456789/ -wbacdefghx";
    std::mt19937 rng(2024);
    int accepted = 0;
    Position pos;
    for (int i = 0; i < 3000; i++) {
        std::string text = seeds[rng() % 4];
        for (int edits = 1 + int(rng() % 3); edits > 0; edits--) {
            size_t at = rng() % text.size();
            char ch = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0: text[at] = ch; break;
            case 1: text.insert(text.begin() + long(at), ch); break;
            default: text.erase(at, 1); break;
            }
        }
        FenError error = FenError::None;
        std::string out = capturedOutputOfSetFen(pos, text, error);
        ASSERT_TRUE(out.empty()) << text;
        if (error != FenError::None) continue;
        accepted++;
        SCOPED_TRACE(text);
        expectConsistent(pos);
        ASSERT_LT(pos.king[White], 64);
        ASSERT_LT(pos.king[Black], 64);
        MoveList list;
        generateAll(pos, list);
        Snapshot before(pos);
        for (uint64_t j = 0; j < list.count; j++) {
            if (pos.makeMove(list[j])) {
                expectConsistent(pos);
                pos.unmakeMove();
            }
            ASSERT_TRUE(Snapshot(pos) == before) << moveToUci(list[j]);
        }
    }
    EXPECT_GT(accepted, 300);
}

// Chess960 castling fields: Shredder file letters, X-FEN KQkq for the outermost rook and a
// file letter for an inner one. Rights that cannot be true are refused, not dropped.
TEST(Chess960, CastlingFieldForms) {
    constexpr int None = NoSquare;
    struct Case {
        const char* fen;
        bool ok;
        int rights;
        int rooks[4];  // white short, white long, black short, black long; None = no right
    } cases[] = {
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", true, 0x33, {63, 61, 7, 5}},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", true, 0x33, {63, 61, 7, 5}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, 0x33, {63, 56, 7, 0}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", true, 0x33, {63, 56, 7, 0}},
        {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", true, WhiteShort, {62, None, None, None}},  // inner
        {"4k3/8/8/8/8/8/8/4K1RR w K - 0 1", true, WhiteShort, {63, None, None, None}},  // outer
        {"4k3/8/8/8/8/8/8/4K1RR w HK - 0 1", true, WhiteShort, {63, None, None, None}},
        {"r3k3/8/8/8/8/8/8/4K3 w a - 0 1", true, BlackLong, {None, None, None, 0}},
        {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", true, 0, {None, None, None, None}},
        {"r3k3/8/8/8/8/8/8/4K3 w", true, 0, {None, None, None, None}},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HAha - 0 1",
         false,
         0,
         {}},                                              // no rook on a1
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", false, 0, {}},  // no rook on the king's side
        {"4k3/8/8/8/8/8/8/R3K3 w E - 0 1", false, 0, {}},  // the king's own file
        {"4k3/8/8/8/8/8/8/R3K3 w B - 0 1", false, 0, {}},  // an empty file
        {"4k3/8/8/8/8/8/4K3/7R w H - 0 1", false, 0, {}},  // king off the first rank
        {"4k3/8/8/8/8/8/4K3/7R w K - 0 1", false, 0, {}},
        {"4k3/8/8/8/8/8/8/4K1RR w GH - 0 1", false, 0, {}},  // two rooks for one wing
        {"4k3/8/8/8/8/8/8/4K1RR w HG - 0 1", false, 0, {}},
        {"4k3/8/8/8/8/8/8/r3K3 w A - 0 1", false, 0, {}},  // the rook is Black's
        {"4k3/8/8/8/8/8/8/R3K3 w I - 0 1", false, 0, {}},
        {"4k3/8/8/8/8/8/8/R3K3 w Ax - 0 1", false, 0, {}},
    };
    for (const Case& c : cases) {
        Position pos;
        FenError error = FenError::None;
        std::string out = capturedOutputOfSetFen(pos, c.fen, error, true);
        EXPECT_EQ(error == FenError::None, c.ok) << c.fen << ": " << fenErrorText(error);
        EXPECT_EQ(out, std::string()) << c.fen;
        if (error != FenError::None) continue;
        EXPECT_TRUE(pos.chess960);
        EXPECT_EQ(pos.castling, c.rights) << c.fen;
        const uint8_t flags[4] = {WhiteShort, WhiteLong, BlackShort, BlackLong};
        for (int i = 0; i < 4; i++) {
            if (c.rooks[i] == None) continue;
            const Color us = i / 2;
            const int wing = i % 2;
            EXPECT_EQ(pos.castle.rook[us][wing], c.rooks[i]) << c.fen << " right " << i;
            EXPECT_EQ(pos.castle.move[us][wing],
                      encodeMove(pos.king[us], c.rooks[i], 0, 0, King | us))
                << c.fen;
            // Moving the king takes both rights, moving the rook only its own.
            EXPECT_EQ(pos.castle.mask[pos.king[us]] & (flags[i] | flags[i ^ 1]), 0) << c.fen;
            EXPECT_EQ(pos.castle.mask[c.rooks[i]] & flags[i], 0) << c.fen;
        }
        expectConsistent(pos);
    }
    // Without Chess960 the field keeps its standard rules: no file letters at all.
    Position pos;
    FenError error = FenError::None;
    const char* shredder = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1";
    EXPECT_EQ(capturedOutputOfSetFen(pos, shredder, error), std::string());
    EXPECT_EQ(int(error), int(FenError::Castling));
    EXPECT_FALSE(pos.chess960);
}

// Each way a Chess960 castling can look: the move is the king taking its rook, the king ends
// on g1/c1 and the rook on f1/d1 whatever they started on, and make and unmake keep every
// incremental member right.
TEST(Chess960, CastlingCases) {
    enum Outcome { Castles, NotGenerated, Refused };
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        Outcome outcome;
        int kingTo, rookTo, rightsAfter;
    } cases[] = {
        {"king b1, rook a1", "1k6/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", Castles, 58, 59, 0},
        {"king already on g1", "6k1/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", Castles, 62, 61, 0},
        {"rook already on f1", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", Castles, 62, 61, 0},
        {"rook already on d8", "3rk3/8/8/8/8/8/8/4K3 b d - 0 1", "e8d8", Castles, 2, 3, 0},
        {"swap on the short side", "5k2/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", Castles, 62, 61, 0},
        {"swap on the long side", "3k4/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", Castles, 58, 59, 0},
        {"inner rook, the outer one stays", "4k3/8/8/8/8/8/8/4K1RR w G - 0 1", "e1g1", Castles, 62,
         61, 0},
        {"black, other rights kept", "rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1", "b8h8", Castles, 6, 5,
         WhiteShort | WhiteLong},
        {"only the rook's path is attacked", "5k2/8/8/8/8/n7/8/R4K2 w A - 0 1", "f1a1", Castles, 58,
         59, 0},
        {"king passes an attacked e1", "4r1k1/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", NotGenerated, 0,
         0, 0},
        {"king lands on an attacked c1", "2r1k3/8/8/8/8/8/8/R4K2 w A - 0 1", "f1a1", NotGenerated,
         0, 0, 0},
        {"in check", "4r1k1/8/8/8/8/8/8/4K2R w H - 0 1", "e1h1", NotGenerated, 0, 0, 0},
        {"rook path blocked on b1", "5k2/8/8/8/8/8/8/RN3K2 w A - 0 1", "f1a1", NotGenerated, 0, 0,
         0},
        {"king destination occupied", "6k1/8/8/8/8/8/8/1KR3B1 w C - 0 1", "b1c1", NotGenerated, 0,
         0, 0},
        {"rook destination occupied", "1k6/8/8/8/8/8/8/RK1N4 w A - 0 1", "b1a1", NotGenerated, 0, 0,
         0},
        {"right already lost", "4k3/8/8/8/8/8/8/4KR2 w - - 0 1", "e1f1", NotGenerated, 0, 0, 0},
        // The rook on b1 shields c1 from the queen on a1 until it moves to d1.
        {"rook was blocking the attack", "4k3/8/8/8/8/8/8/qR2K3 w B - 0 1", "e1b1", Refused, 0, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position pos;
        setFenOrFail(pos, c.fen, true);
        const Move m = findMove(pos, c.move);
        if (c.outcome == NotGenerated) {
            EXPECT_EQ(m, NoMove);
            continue;
        }
        ASSERT_NE(m, NoMove);
        const Color us = pos.side;
        const int wing = moveTo(m) > moveFrom(m) ? ShortWing : LongWing;
        EXPECT_TRUE(pos.canCastle(us, wing));
        EXPECT_EQ(m, pos.castle.move[us][wing]);
        EXPECT_FALSE(isTactical(m));  // ordered and pruned as a quiet move
        Snapshot before(pos);
        if (c.outcome == Refused) {
            EXPECT_FALSE(pos.makeMove(m));
            EXPECT_TRUE(Snapshot(pos) == before);
            EXPECT_EQ(parseMove(c.move, pos), NoMove);
            continue;
        }
        EXPECT_EQ(parseMove(c.move, pos), m);
        EXPECT_EQ(parseMove(wing == ShortWing ? "O-O" : "O-O-O", pos), m);
        const int rooks = pos.pieceCount[Rook | us];
        ASSERT_TRUE(pos.makeMove(m));
        EXPECT_EQ(pos.king[us], c.kingTo);
        EXPECT_EQ(pos.board[c.kingTo], King | us);
        EXPECT_EQ(pos.board[c.rookTo], Rook | us);
        EXPECT_EQ(pos.pieceCount[Rook | us], rooks);
        EXPECT_EQ(popCount(pos.occupancy()), popCount(before.colorBB[0] | before.colorBB[1]));
        EXPECT_EQ(pos.castling, c.rightsAfter);
        EXPECT_EQ(pos.ep, NoSquare);
        EXPECT_EQ(pos.fifty, before.fifty + 1);
        expectConsistent(pos);
        pos.unmakeMove();
        EXPECT_TRUE(Snapshot(pos) == before);
        expectConsistent(pos);
    }
}

// Rights are kept per rook: moving or losing a castling rook takes its right only, another
// rook on the same side takes nothing, and any king move takes both.
TEST(Chess960, RightsFollowTheirRooks) {
    struct Case {
        const char* fen;
        const char* move;
        int rightsAfter;
    } cases[] = {
        {"4k3/8/8/8/8/n7/8/1R3KR1 b GB - 0 1", "a3b1", WhiteShort},  // knight takes b1
        {"1r3kr1/8/N7/8/8/8/8/4K3 w gb - 0 1", "a6b8", BlackShort},  // knight takes b8
        {"1r3kr1/8/8/8/8/8/8/1R3KR1 w GBgb - 0 1", "b1b8", WhiteShort | BlackShort},
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "g1g4", WhiteLong},
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1e1", 0},
        {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", "h1h4", WhiteShort},  // not the castling rook
        {"4k3/8/8/8/8/8/8/4KR1R w H - 0 1", "f1f4", WhiteShort},
    };
    for (const Case& c : cases) {
        Position pos;
        setFenOrFail(pos, c.fen, true);
        const uint64_t keyBefore = pos.key();
        playOrFail(pos, c.move);
        EXPECT_EQ(pos.castling, c.rightsAfter) << c.fen << " " << c.move;
        expectConsistent(pos);
        pos.unmakeMove();
        EXPECT_EQ(pos.key(), keyBefore);
    }
}

// The hash key of the castling state is the same table as in standard chess: the standard
// start read with Chess960 rules has the standard key, and the same moves reach the same keys.
TEST(Chess960, KeysMatchStandardChess) {
    Position standard, chess960;
    standard.setStart();
    chess960.setStart(true);
    EXPECT_EQ(chess960.key(), standard.key());
    for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"}) {
        playOrFail(standard, move);
        playOrFail(chess960, move);
    }
    playOrFail(standard, "e1g1");
    playOrFail(chess960, "e1h1");
    EXPECT_EQ(chess960.key(), standard.key());
    expectConsistent(chess960);
}

}  // namespace
