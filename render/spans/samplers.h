// The span samplers: take one span of the current row and the bitmap fill's
// state, hand on one 32-bit pixel (blue, green, red, fourth byte) per column.
#pragma once

#include "render/bitmapfill.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Indexed by SamplerSlot(mode, format). Entry 0 steps with the increments of
// the fill (kind 19), entry 1 with those of the current row (kind 21).
struct AffineSamplerPair {
    Sampler fixedSteps;
    Sampler rowSteps;
    int32_t mode, format; // what the slot was built for, checked at compile time
};
struct PerspectiveSamplerEntry {
    Sampler sample;
    int32_t mode, format;
};

extern const AffineSamplerPair AffineSamplers[SamplerCount];
extern const PerspectiveSamplerEntry PerspectiveSamplers[SamplerCount];

// Over a tiled copy, indexed by mode x TiledFetchCount + TiledFetchId.
extern const AffineSamplerPair TiledAffineSamplers[TiledSamplerCount];
extern const Sampler TiledPerspectiveSamplers[TiledSamplerCount];

// Rounds to the nearest integer, halves to even; values that do not fit a
// signed 32-bit integer (and NaN) give INT32_MIN, as the hardware conversion
// does. The edge rules then see a very negative index.
inline int32_t RoundToIndex(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
#endif
}
