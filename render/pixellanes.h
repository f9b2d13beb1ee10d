// The lane arithmetic of the 32-bit blends and coverage merges (SSE2): one
// channel a 16-bit lane, two pixels a register. Each weighing here gives
// the same integers as its table in blendtables.h, bit for bit.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace lanes {

// floor(m / 25) = (m * 5243) >> 17 exactly for m <= 6387 (25 * 255 + 12).
inline __m128i Divide25(__m128i m) {
    return _mm_srli_epi16(_mm_mulhi_epu16(m, _mm_set1_epi16(5243)), 1);
}
// floor(m / 255) = (m * 0x8081) >> 23 exactly for every 16-bit unsigned m.
inline __m128i Divide255(__m128i m) {
    return _mm_srli_epi16(_mm_mulhi_epu16(m, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// d - sign(d - s) floor((|d - s| w + Bias) / Divisor): CBT[w][d - s] for
// Divisor 25 (bias 12, w = 0..25), BT[w][d - s] for 255 (bias 127, w = 0..255).
// That is d less w (d - s) / Divisor rounded to nearest (an odd divisor
// makes no ties, and the rounding is symmetric about 0), so it is also the
// nearest integer to (d (Divisor - w) + s w) / Divisor, a sum of unsigned
// products that stays within 16 bits: 255 * 255 + 127 and 25 * 255 + 12.
template <int Divisor> inline __m128i Towards(__m128i d, __m128i s, __m128i w) {
    static_assert(Divisor == 25 || Divisor == 255);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(Divisor), w);
    const __m128i m = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(s, w)),
                                    _mm_set1_epi16(Divisor / 2));
    return Divisor == 25 ? Divide25(m) : Divide255(m);
}

inline __m128i Low(__m128i pixels) {
    return _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
}
inline __m128i High(__m128i pixels) {
    return _mm_unpackhi_epi8(pixels, _mm_setzero_si128());
}
inline __m128i Load4(const uint8_t* px) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
}
inline void Store4(uint8_t* px, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), v);
}
// The fourth byte of each pixel from `from`, the other three from `out`.
inline __m128i KeepFourth(__m128i out, __m128i from, __m128i fourthMask) {
    return _mm_or_si128(_mm_and_si128(fourthMask, from), _mm_andnot_si128(fourthMask, out));
}
inline __m128i FourthBytes() {
    return _mm_set1_epi32(static_cast<int>(0xFF000000));
}

} // namespace lanes
#endif
