// The span pipeline: the six hooks a fill installs, the tables they are
// chosen from, and the row buffers and row address they share with the row
// loops of rectangles and paths.
//
// Contract
// --------
// A fill kind (PlumeContext::FillKind) owns a chooser. When PlumeFillRect or
// PlumeFillPath starts drawing, it calls ChooseSpanPipeline(antialias) once;
// that calls the chooser of the current kind with the target's DepthClass, and
// the chooser hands back one constant SpanPipeline (or null and an error code:
// 9 no anti-aliased variant, 11 transparent kind on a shallow target). The hot
// loops behind the hooks are template instances fixed by that choice: they
// never look at the depth or the fill kind again.
//
// Call order for one fill, rows y0 .. y1 - 1 bottom-up in memory:
//   BeginFill(y0)                    once; sets PlumeRow.row = bits + y0 * stride, PlumeRow.y = y0
//   per row:
//     BeginRow()
//     aliased:   FillSpan(x0, x1, PlumeRow.row)      zero or more times, left to right
//     antialias: FillSpan(x0, x1, ScratchRow)        at most once, only if non-null
//                ResolveCoverage(x0, x1)             merges ScratchRow (or the colour)
//                                                    into PlumeRow.row weighted by CoverageRow
//     EndRow()                       advances PlumeRow.row by the stride and PlumeRow.y by 1
//   EndFill()
// Spans are half open, 0 <= x0 < x1 <= width, already clipped. BeginRow and
// EndFill may be null (nothing to do); the others are never null in a
// pipeline used with the matching anti-alias setting, except that an
// anti-aliased pipeline may leave FillSpan null when ResolveCoverage draws the
// colour itself (flat 8- and 32-bit colours, the 32-bit blends).
//
// Buffers
// -------
// CoverageRow: one byte per target column, samples of the current pixel row
// inside the path, 0..25 (25 = fully inside a 5 x 5 grid). Only [x0, x1) is
// meaningful in ResolveCoverage; a merge may write a sentinel 0xFF at
// CoverageRow[x1] while it runs and must put the old byte back before it
// returns: merges leave CoverageRow as they found it, because the row loop
// may reuse a row's coverage for the next row. Four bytes per group are added as one little-endian 32-bit
// word.
//
// ScratchRow: 65536 bytes, 16 aligned, where FillSpan renders the pixels of
// one anti-aliased row before the merge, addressed like a target row of the
// target's depth (pixel x at byte 4x on 32-bit, x on 8-bit, 2x on 16-bit,
// nibble x on 4-bit). A bitmap fill on an 8-bit target samples 32-bit pixels
// at byte 4x and then packs its palette indices to byte x in place.
//
// Registering a fill kind
// -----------------------
// Colour kinds 2..11 are registered by colourfill.cpp. Bitmap kinds 19, 20
// and 21 register from bitmapfill.cpp with a namespace-scope initialiser:
//     static const bool registered = RegisterFillKind(FillAffineBitmap, &ChooseBitmapPipeline);
// The chooser table is zero-initialised before any dynamic initialiser runs,
// so registration order does not matter. A kind with no chooser fails with
// code 15 (no current fill).
#pragma once

#include "render/context.h"

#include <cstdint>

struct PlumeState;

// Every hook is handed the state of the thread that draws.
struct SpanPipeline {
    void (*BeginFill)(PlumeState& st, int32_t firstRow);
    void (*BeginRow)(PlumeState& st);
    void (*FillSpan)(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row);
    void (*ResolveCoverage)(PlumeState& st, int32_t x0, int32_t x1);
    void (*EndRow)(PlumeState& st);
    void (*EndFill)(PlumeState& st);
};

// Row address state of the fill in progress.
struct PipelineRow {
    uint8_t* row; // first byte of target row y
    int32_t y;    // current pixel row (selects the dither pattern word)
    // Anti-aliased rows: [fullX0, fullX1) is known to hold coverage 25 (empty
    // when fullX0 >= fullX1), so a merge may take it as one run unseen.
    // CoverageRow holds the 25s there as well; ignoring this is always right.
    int32_t fullX0, fullX1;
    // First row of the whole fill while a band starts it lower (BeginFill
    // is then told the band's first row); INT32_MAX otherwise.
    int32_t originRow;
};

// The rows this thread's fills draw: [y0, y1). Everything else about a fill
// (its edges, its pipeline, the changed box) is worked out for the whole
// fill, and row state is carried into the band exactly, so a frame drawn in
// bands, one after another or side by side, has the bytes of the frame drawn
// whole. Every row by default; an empty band draws nothing at all.
struct RowBand {
    int32_t y0, y1;
};
inline constexpr RowBand AllRows = {INT32_MIN, INT32_MAX};

// Starts the rows [first, last) of a fill over columns [x0, x1): notes the
// box for a recording (batch.h), clips the rows to the band, and when any
// are left calls BeginFill for the first of them and returns true.
bool BeginBandRows(PlumeState& st, const SpanPipeline& p, int32_t x0, int32_t x1, int32_t& first,
                   int32_t& last);

// errorCode receives the code when the result is null.
using PipelineChooser = const SpanPipeline* (*)(const PlumeState& st, bool antialias, uint32_t* errorCode);

bool RegisterFillKind(int32_t fillKind, PipelineChooser chooser);

// The pipeline for the current FillKind and target, or null with the error
// already posted (PlumeFail); the caller returns -1.
const SpanPipeline* ChooseSpanPipeline(PlumeState& st, bool antialias);

// The hooks every pipeline over the target's own rows shares: BeginFill sets
// the row address for the first row, EndRow steps it.
void PipelineBeginRows(PlumeState& st, int32_t firstRow);
void PipelineNextRow(PlumeState& st);

// Coverage merges of pixels rendered into ScratchRow (the generic merges),
// for fills whose FillSpan writes the target's own pixel format there. The
// 16-bit merge exists once per Format16 layout.
void ResolveGeneric4(PlumeState& st, int32_t x0, int32_t x1);
void ResolveGeneric8(PlumeState& st, int32_t x0, int32_t x1);
extern void (*const ResolveGeneric16[Format16Count])(PlumeState& st, int32_t x0, int32_t x1);
void ResolveGeneric32(PlumeState& st, int32_t x0, int32_t x1);
