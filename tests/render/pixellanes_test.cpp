// The lane arithmetic of the 32-bit merges against the tables it stands in
// for: every weight, target and source channel.
#include "render/blendtables.h"
#include "render/pixellanes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

#if defined(__SSE2__)
// Towards<Divisor> over eight lanes at once: s in lanes, d fixed per call.
template <int Divisor> void ExpectTowardsMatches(int (*table)(int, int)) {
    for (int w = 0; w <= Divisor; ++w)
        for (int d = 0; d < 256; ++d)
            for (int s0 = 0; s0 < 256; s0 += 8) {
                const __m128i s = _mm_setr_epi16(static_cast<short>(s0), static_cast<short>(s0 + 1),
                                                 static_cast<short>(s0 + 2), static_cast<short>(s0 + 3),
                                                 static_cast<short>(s0 + 4), static_cast<short>(s0 + 5),
                                                 static_cast<short>(s0 + 6), static_cast<short>(s0 + 7));
                alignas(16) uint16_t out[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(out),
                                lanes::Towards<Divisor>(_mm_set1_epi16(static_cast<short>(d)), s,
                                                        _mm_set1_epi16(static_cast<short>(w))));
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(out[i], d - table(w, d - (s0 + i)))
                        << "w " << w << ", d " << d << ", s " << s0 + i << ", divisor " << Divisor;
            }
}

TEST(PixelLanes, TowardsIsTheBlendTables) {
    ExpectTowardsMatches<255>(&BT);
    ExpectTowardsMatches<25>(&CBT);
}
#endif

} // namespace
