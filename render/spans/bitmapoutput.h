// Output stages of the bitmap fills: take the 32-bit pixels a sampler hands
// on and put them into the target's depth (direct, blended, dithered or
// converted), anti-aliased through the generic coverage merges or not.
#pragma once

#include "render/pipeline.h"
#include "render/spans/samplers.h"
#include "render/state.h"

#include <cstdint>

// Row hooks of the bitmap fills (bitmapfill.cpp): per-row start values.
void BitmapBeginFill(PlumeState& st, int32_t firstRow);
void BitmapEndRow(PlumeState& st);

// The pipeline for the current bitmap fill on a target of this depth, or
// null with *errorCode set (9: no anti-aliasing on 1-bit targets).
const SpanPipeline* ChooseBitmapPipeline(const PlumeState& st, bool antialias, uint32_t* errorCode);

// 32-bit pixels of one row to palette indices (8-bit target): greys through
// GreyRamp, other colours through the colour cube with the flat-colour
// matrix shifted by two columns, so that picture and box pixels of the same
// colour do not dither in step. dst may alias src at the same column (each
// index lands at or before the pixel it comes from).
void DitherSamplesTo8(const PlumeContext& c, const uint32_t* src, int32_t x0, int32_t n, int32_t y,
                      uint8_t* dst);

// The coverage merges of picture spans blended by transparency types 1..6
// on 32-bit targets ([type - 1]): the portable ones and, where SSE2 is
// there, the lanes the pipelines use. Both give the same bytes.
extern void (*const PortableBlendMerges32[6])(PlumeState& st, int32_t x0, int32_t x1);
#if defined(__SSE2__)
extern void (*const LaneBlendMerges32[6])(PlumeState& st, int32_t x0, int32_t x1);
#endif
