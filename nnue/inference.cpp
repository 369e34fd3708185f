/*
 * Turns an accumulator into the integer output, in plain C++ and, where SSE2 is present, eight
 * values at a time. Both paths form the same wrapped 32-bit sum and end in finish, so a change to
 * one path's arithmetic must be made in the other.
 */
#include "nnue/inference.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The output layer's sum over one half, added to the running total modulo 2^32.
uint32_t halfSumPortable(const int16_t* values, const int16_t* weights) {
    // Unsigned so that overflow wraps: 512 terms of up to 255 * 127 * 255 = 8258175 over both
    // halves exceed a signed 32-bit sum.
    uint32_t sum = 0;
    for (int i = 0; i < NETWORK_HIDDEN; ++i) {
        const int v = std::clamp(int(values[i]), 0, NETWORK_QA);
        const int16_t product = static_cast<int16_t>(v * weights[i]);
        sum += static_cast<uint32_t>(product * v);
    }
    return sum;
}

// Reads the wrapped sum as signed before dividing, so 0xFFFFFF00 is -256 and gives -1; b2 is then
// added in 64 bits.
int64_t finish(const Network& net, uint32_t sum) {
    return int64_t(static_cast<int32_t>(sum) / NETWORK_QA) + net.b2;
}

}  // namespace

int64_t networkOutputPortable(const Network& net, const Accumulator& acc, Color side) {
    const uint32_t sum = halfSumPortable(acc.values[side], net.w2) +
                         halfSumPortable(acc.values[side ^ 1], net.w2 + NETWORK_HIDDEN);
    return finish(net, sum);
}

#if defined(__SSE2__)
int64_t networkOutput(const Network& net, const Accumulator& acc, Color side) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(NETWORK_QA);
    __m128i sum = zero;
    for (int half = 0; half < 2; ++half) {
        const int16_t* values = acc.values[side ^ half];
        const int16_t* weights = net.w2 + half * NETWORK_HIDDEN;
        for (int i = 0; i < NETWORK_HIDDEN; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
            const __m128i v = _mm_min_epi16(_mm_max_epi16(a, zero), top);
            // v * w in 16 bits, then times v again in pairs summed to 32 bits.
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_mullo_epi16(v, w), v));
        }
    }
    // Lanes a, b, c, d become a + c, b + d and so on, then the total in every lane.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return finish(net, static_cast<uint32_t>(_mm_cvtsi128_si32(sum)));
}
#else
int64_t networkOutput(const Network& net, const Accumulator& acc, Color side) {
    return networkOutputPortable(net, acc, side);
}
#endif
