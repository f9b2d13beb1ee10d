// Opaque flat spans at every depth: take DitherPattern and a span of the
// current row and write the pattern pixels under edge masks.
#include "render/colourspans.h"
#include "render/pipeline.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void FillWords(uint8_t* dst, uint32_t word, size_t count) {
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(word));
        uint8_t* const last = dst + 4 * count - 16;
        for (; count >= 16; count -= 16, dst += 64) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), v);
        }
        for (; count >= 4; count -= 4, dst += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        // The last one to three words: one store of the last four, over
        // words already holding the same value.
        if (count > 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(last), v);
        return;
    }
#endif
    for (; count > 0; --count, dst += 4)
        std::memcpy(dst, &word, 4);
}

namespace {

inline uint8_t PatternByte(uint32_t pattern, int32_t byteIndex) {
    return static_cast<uint8_t>(pattern >> (8 * (byteIndex & 3)));
}

} // namespace

void FillPatternBytes(uint8_t* row, int32_t b0, int32_t b1, uint32_t pattern) {
    for (; b0 < b1 && (b0 & 3); ++b0)
        row[b0] = PatternByte(pattern, b0);
    if (b0 < b1) {
        const int32_t words = (b1 - b0) >> 2;
        FillWords(row + b0, pattern, static_cast<size_t>(words));
        b0 += words << 2;
    }
    for (; b0 < b1; ++b0)
        row[b0] = PatternByte(pattern, b0);
}

namespace {

inline void MergeByte(uint8_t* at, uint8_t value, uint8_t mask) {
    *at = static_cast<uint8_t>((*at & ~mask) | (value & mask));
}

template <int Depth> void FlatSpan(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const uint32_t p = st.ditherPattern[st.row.y & 3];
    if constexpr (Depth == Depth32Bit) {
        FillWords(row + 4 * static_cast<size_t>(x0), p, static_cast<size_t>(x1 - x0));
    } else if constexpr (Depth == Depth16Bit) {
        FillPatternBytes(row, 2 * x0, 2 * x1, p);
    } else if constexpr (Depth == Depth8Bit) {
        FillPatternBytes(row, x0, x1, p);
    } else if constexpr (Depth == Depth4Bit) {
        // Two pixels a byte, the left one in the high nibble.
        if (x0 & 1) {
            MergeByte(row + x0 / 2, PatternByte(p, x0 / 2), 0x0F);
            ++x0;
        }
        const bool oddEnd = x1 & 1;
        if (x0 < x1) FillPatternBytes(row, x0 / 2, x1 / 2, p);
        if (oddEnd && x0 <= x1 - 1) MergeByte(row + x1 / 2, PatternByte(p, x1 / 2), 0xF0);
    } else {
        // Eight pixels a byte, the left one in the most significant bit.
        const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
        const uint8_t headMask = static_cast<uint8_t>(0xFF >> (x0 & 7));
        const uint8_t tailMask = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
        if (b0 == b1) {
            MergeByte(row + b0, PatternByte(p, b0), headMask & tailMask);
            return;
        }
        MergeByte(row + b0, PatternByte(p, b0), headMask);
        FillPatternBytes(row, b0 + 1, b1, p);
        MergeByte(row + b1, PatternByte(p, b1), tailMask);
    }
}

} // namespace

void (*const FlatSpans[DepthCount])(PlumeState&, int32_t, int32_t, uint8_t*) = {
    FlatSpan<Depth1Bit>, FlatSpan<Depth4Bit>, FlatSpan<Depth8Bit>, FlatSpan<Depth16Bit>, FlatSpan<Depth32Bit>,
};
