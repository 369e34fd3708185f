// The evaluation network's shape, its quantisation and its file, shared by the engine that
// runs a network and the trainer that writes one.
//
// Inputs: 768 per perspective, one for each (piece relative to the perspective, kind, square),
// the board flipped top to bottom for Black, so that each side sees itself moving up the
// board. One hidden layer of NETWORK_HIDDEN neurons per perspective; the side to move's half
// comes first, then the opponent's; each goes through SCReLU (clamp to [0, 1], then square)
// into one output.
//
// Float model:   out = b2 + sum_i w2[i] * screlu(h[i]),   score (cp) = out * NETWORK_SCALE
// Integers:      w1, b1 are rounded at QA; w2 at QB; b2 at QA * QB. With v = clamp(acc, 0, QA)
//                the integer output is (sum_i (v_i * w2_i) * v_i) / QA + b2, at scale QA * QB,
//                and score = output * NETWORK_SCALE / (QA * QB). The product v * w2 fits in 16
//                bits because the trainer keeps |w2| below 128 / QB; the sum is taken in 32
//                bits, wrapping, so that every build gives the same integer.
//
// File, little-endian: the header below, then
//   int16 w1[NETWORK_INPUTS][hidden]   feature by feature
//   int16 b1[hidden]
//   int16 w2[2 * hidden]               side to move's half first
//   int32 b2
// The checksum is FNV-1a (32 bits) of every byte after the header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/types.h"

constexpr int NETWORK_INPUTS = 768;
constexpr int NETWORK_HIDDEN = 256;
constexpr int NETWORK_QA = 255;
constexpr int NETWORK_QB = 64;
constexpr int NETWORK_SCALE = 400;
constexpr uint32_t NETWORK_VERSION = 1;
constexpr char NETWORK_MAGIC[4] = {'D', 'R', 'N', 'N'};

// The header's fields in file order, each a little-endian uint32 after the four magic bytes.
struct NetworkHeader {
    char magic[4];
    uint32_t version;
    uint32_t inputs;
    uint32_t hidden;
    uint32_t qa;
    uint32_t qb;
    uint32_t scale;
    uint32_t checksum;
};
constexpr size_t NETWORK_HEADER_BYTES = 32;

constexpr size_t networkPayloadBytes(size_t hidden) {
    return (size_t(NETWORK_INPUTS) * hidden + hidden + 2 * hidden) * sizeof(int16_t) +
           sizeof(int32_t);
}

// The input a piece on a square feeds for one perspective: 0-383 for the perspective's own
// pieces, 384-767 for the opponent's, kind by kind (pawn ... king), 64 squares each.
constexpr int featureIndex(Color perspective, Piece piece, int square) {
    const int relative = pieceColor(piece) == perspective ? 0 : 1;
    const int kind = (pieceKind(piece) >> 1) - 1;
    const int seen = perspective == White ? square : square ^ 56;
    return relative * 384 + kind * 64 + seen;
}

inline uint32_t networkChecksum(const uint8_t* bytes, size_t count) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}
