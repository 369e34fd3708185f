// Network training records: the byte layout is fixed (trainer and generator meet only in the
// file), a record reads back to the position and labels it was made from, and the reader
// refuses bytes no writer produces.
#include <cstring>
#include <string>

#include "board/position.h"
#include "tests/support.h"
#include "tests/train/board_text.h"
#include "train/records.h"

namespace {

// The board of a FEN square by square, the way the generator hands it to the encoder.
void boardOf(const char* fen, Piece board[64], Color& side, int& fifty) {
    Position pos;
    ASSERT_TRUE(pos.setFen(fen)) << fen;
    std::memcpy(board, pos.board, 64 * sizeof(Piece));
    side = pos.side;
    fifty = pos.fifty;
}

// One small position written out byte by byte: kings on a1 and c1, a white pawn on b7.
TEST(DataRecord, LayoutIsFixed) {
    Piece board[64] = {};
    board[56] = WhiteKing;  // a1
    board[58] = BlackKing;  // c1
    board[9] = WhitePawn;   // b7
    uint8_t bytes[DATA_RECORD_BYTES];
    ASSERT_TRUE(encodeDataRecord(board, Black, -5, 2, 17, bytes));
    const uint8_t expected[DATA_RECORD_BYTES] = {
        0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,  // squares 9, 56, 58
        0xC2, 0x0D, 0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,  // P K | k, low nibble first
        0xFB, 0xFF,                                   // -5
        2,    1,    17,   0,    0,    0};             // won, Black, fifty, padding
    for (int i = 0; i < DATA_RECORD_BYTES; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

// Positions of every kind read back square for square with their labels; scores beyond 16
// bits and fifty-move counts beyond a byte are clamped.
TEST(DataRecord, RoundTrip) {
    const struct {
        const char* fen;
        int score, storedScore;
        uint8_t result;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 25, 25, 1},  // 32 pieces
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -31, -31, 0},
        {"1QQ5/8/8/7k/8/8/6q1/K6n w - - 3 70", 900, 900, 2},  // promoted pieces
        {"8/8/8/8/8/8/8/K1k5 b - - 120 90", 0, 0, 1},         // bare kings
        {"4k3/8/8/8/8/8/8/4K2R w K - 255 80", 40000, INT16_MAX, 2},
        {"4k3/8/8/8/8/8/8/4K2R b K - 99 80", -40000, INT16_MIN, 0},
    };
    for (const auto& c : cases) {
        Piece board[64];
        Color side;
        int fifty;
        boardOf(c.fen, board, side, fifty);
        uint8_t bytes[DATA_RECORD_BYTES];
        ASSERT_TRUE(encodeDataRecord(board, side, c.score, c.result, fifty, bytes)) << c.fen;
        DataPosition read;
        ASSERT_TRUE(decodeDataRecord(bytes, read)) << c.fen;
        Piece back[64] = {};
        for (int i = 0; i < read.pieceCount; ++i) {
            EXPECT_TRUE(read.occupancy >> read.square[i] & 1) << c.fen;
            if (i > 0) {
                EXPECT_LT(read.square[i - 1], read.square[i]) << c.fen;
            }
            back[read.square[i]] = read.piece[i];
        }
        EXPECT_EQ(read.pieceCount, __builtin_popcountll(read.occupancy)) << c.fen;
        EXPECT_EQ(boardFen(back, read.side, read.fifty), boardFen(board, side, fifty)) << c.fen;
        EXPECT_EQ(read.score, c.storedScore) << c.fen;
        EXPECT_EQ(read.result, c.result) << c.fen;
    }
    // The counter saturates rather than wrapping.
    Piece board[64] = {};
    board[0] = BlackKing;
    board[63] = WhiteKing;
    uint8_t bytes[DATA_RECORD_BYTES];
    ASSERT_TRUE(encodeDataRecord(board, White, 0, 1, 300, bytes));
    DataPosition read;
    ASSERT_TRUE(decodeDataRecord(bytes, read));
    EXPECT_EQ(read.fifty, 255);
}

TEST(DataRecord, MoreThan32PiecesDoNotFit) {
    Piece board[64] = {};
    for (int s = 0; s < 33; ++s)
        board[s] = WhitePawn;
    uint8_t bytes[DATA_RECORD_BYTES];
    std::memset(bytes, 0xAA, sizeof bytes);
    EXPECT_FALSE(encodeDataRecord(board, White, 0, 1, 0, bytes));
    EXPECT_EQ(bytes[0], 0xAA) << "nothing written";
}

// Every kind of damage to a good record is refused.
TEST(DataRecord, DecodeRejectsBadBytes) {
    Piece board[64] = {};
    board[4] = BlackKing;   // e8
    board[60] = WhiteKing;  // e1
    uint8_t good[DATA_RECORD_BYTES];
    ASSERT_TRUE(encodeDataRecord(board, White, 10, 1, 0, good));
    DataPosition read;
    ASSERT_TRUE(decodeDataRecord(good, read));

    const struct {
        const char* what;
        int byte;
        uint8_t value;
    } damage[] = {
        {"result 3", 26, 3},
        {"side 2", 27, 2},
        {"padding", 29, 1},
        {"padding", 30, 0x80},
        {"padding", 31, 1},
        {"nibble 0 for an occupied square", 8, 0xD0},
        {"nibble 1 for an occupied square", 8, 0xD1},
        {"nibble 14", 8, 0xCE},
        {"nibble 15", 8, 0xFD},
        {"a nibble past the last piece", 9, 0x20},
        {"a third occupied square without a piece", 0, 0x11},
    };
    for (const auto& d : damage) {
        uint8_t bytes[DATA_RECORD_BYTES];
        std::memcpy(bytes, good, sizeof bytes);
        bytes[d.byte] = d.value;
        EXPECT_FALSE(decodeDataRecord(bytes, read)) << d.what;
    }
    uint8_t crowded[DATA_RECORD_BYTES];
    std::memcpy(crowded, good, sizeof crowded);
    std::memset(crowded, 0xFF, 8);  // 64 occupied squares
    std::memset(crowded + 8, 0xCC, 16);
    EXPECT_FALSE(decodeDataRecord(crowded, read)) << "more than 32 pieces";
}

}  // namespace
