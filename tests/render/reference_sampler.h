// The slow, obviously correct sampler the fast ones are checked against: one
// generic function over sampling mode and source format that computes the
// texel coordinates of every pixel directly from the current bitmap fill's
// mapping, with no stepping, no reduced increments and no tables of loops.
#pragma once

#include "render/bitmapfill.h"

#include <cstdint>

struct ReferenceCoordinates {
    // Affine kinds (19, 21): u and v in 32.32, exactly as wide integers.
    Wide u, v;
    // Perspective kind (20): u and v before rounding, and how far the fast
    // sampler's reciprocal may stray from them (see ReferenceCoordinatesAt).
    double uf, vf;
    double tolU, tolV;
};

// Texel coordinates of pixel (x, y) of the current fill.
ReferenceCoordinates ReferenceCoordinatesAt(int32_t x, int32_t y);

// The pixel for whole texel indices under the fill's mode and format; prev
// is the output pixel being replaced (32-bit images keep its fourth byte).
uint32_t ReferenceTexel(Wide iu, Wide iv, uint32_t prev);

// Affine kinds: the pixel at (x, y), exact.
uint32_t ReferenceAffinePixel(int32_t x, int32_t y, uint32_t prev);

// Perspective kind: whether `got` is the texel of some point within the
// stated tolerance of the exact coordinates of (x, y).
bool ReferencePerspectiveAccepts(int32_t x, int32_t y, uint32_t prev, uint32_t got);
