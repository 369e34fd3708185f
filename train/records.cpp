/*
 * Packs a position into a fixed-size record and unpacks it again with checks. Occupied squares
 * form a 64-bit set, and the piece codes follow as 4-bit values in ascending square order, so the
 * nth code belongs to the nth set bit; both directions rely on this. Decoding refuses codes, flags
 * and padding that encoding would not produce from valid input.
 */
#include "train/records.h"

#include <cstring>

namespace {

void putLittle(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t getLittle(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

bool isPieceCode(unsigned code) { return code >= WhitePawn && code <= BlackKing; }

}  // namespace

bool encodeDataRecord(const Piece board[64], Color side, int score, uint8_t result, int fifty,
                      uint8_t out[DATA_RECORD_BYTES]) {
    uint8_t bytes[DATA_RECORD_BYTES] = {};
    Bitboard occupancy = 0;
    int count = 0;
    for (int s = 0; s < 64; ++s) {
        if (board[s] == NoPiece) continue;
        // The record is built in a local array, so this failure leaves `out` untouched.
        if (count == DATA_RECORD_PIECES_MAX) return false;
        occupancy |= Bitboard(1) << s;
        // Even counts take the low half of a byte and odd ones the high half: the third piece goes
        // to the low half of byte 9, the fourth to its high half.
        bytes[8 + count / 2] |= uint8_t((board[s] & 0xF) << (4 * (count & 1)));
        ++count;
    }
    putLittle(bytes, occupancy, 8);
    // Scores beyond 16 bits saturate: 40000 is stored as 32767.
    const int clamped = score < INT16_MIN ? INT16_MIN : score > INT16_MAX ? INT16_MAX : score;
    putLittle(bytes + 24, uint16_t(int16_t(clamped)), 2);
    bytes[26] = result;
    bytes[27] = uint8_t(side);
    bytes[28] = uint8_t(fifty < 0 ? 0 : fifty > 255 ? 255 : fifty);
    std::memcpy(out, bytes, DATA_RECORD_BYTES);
    return true;
}

bool decodeDataRecord(const uint8_t in[DATA_RECORD_BYTES], DataPosition& out) {
    if (in[26] > 2 || in[27] > 1 || in[29] != 0 || in[30] != 0 || in[31] != 0) return false;
    const Bitboard occupancy = getLittle(in, 8);
    int count = 0;
    // `b &= b - 1` clears the lowest set bit, so squares come out in ascending order, as encoded.
    // Entries are written while checking, so after a false return `out` may be partly filled.
    for (Bitboard b = occupancy; b; b &= b - 1) {
        if (count == DATA_RECORD_PIECES_MAX) return false;
        const unsigned code = (in[8 + count / 2] >> (4 * (count & 1))) & 0xF;
        if (!isPieceCode(code)) return false;
        out.square[count] = Square(__builtin_ctzll(b));
        out.piece[count] = Piece(code);
        ++count;
    }
    // Nibbles past the last piece stay zero.
    for (int n = count; n < DATA_RECORD_PIECES_MAX; ++n)
        if ((in[8 + n / 2] >> (4 * (n & 1))) & 0xF) return false;
    out.occupancy = occupancy;
    out.pieceCount = count;
    // The step through int16_t restores the sign: 0xFFFF becomes -1 and not 65535.
    out.score = int16_t(uint16_t(getLittle(in + 24, 2)));
    out.result = in[26];
    out.side = in[27];
    out.fifty = in[28];
    return true;
}
