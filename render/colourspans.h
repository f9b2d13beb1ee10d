// The span routines of the colour fills, one instance per depth or kind,
// for colourfill.cpp to put into pipelines.
#pragma once

#include "render/state.h"

#include <cstddef>
#include <cstdint>

// `count` copies of `word` from dst on (any alignment).
void FillWords(uint8_t* dst, uint32_t word, size_t count);
// Bytes [b0, b1) of a row take the byte of `pattern` at their position in
// the row's 32-bit words (the pattern repeats every word at every depth).
void FillPatternBytes(uint8_t* row, int32_t b0, int32_t b1, uint32_t pattern);

// Opaque spans of DitherPattern[y mod 4], indexed by PlumeDepth.
extern void (*const FlatSpans[DepthCount])(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row);

// 32-bit transparent spans and their coverage merges, indexed by kind - 3
// (blend, multiply, screen).
extern void (*const TransparentSpans[3])(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row);
extern void (*const TransparentMerges[3])(PlumeState& st, int32_t x0, int32_t x1);

// out = d - BT[a][d - c] per channel for `count` 32-bit pixels (blue, green,
// red of `pixel`), the fourth byte kept: the blend at full strength.
void BlendRun32(uint8_t* px, int32_t count, int a, uint32_t pixel);

// Coverage merges of the flat colour itself (no ScratchRow pass).
void ResolveFlat8(PlumeState& st, int32_t x0, int32_t x1);
void ResolveFlat32(PlumeState& st, int32_t x0, int32_t x1);
