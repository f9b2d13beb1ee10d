// The state one drawing thread's renderer works with: the context record,
// the colour state beside it, the fill in progress (row address, band, edge
// pool, row buffers), the bitmap fill and the thread's batch. The thread
// that draws owns it and binds it (plume.h, PlumeBindState); every entry
// point finds it there once and hands it down the row loops, the span
// hooks and the samplers, so nothing of it lives in a global or in
// thread-local storage, and a thread that never draws pays nothing.
#pragma once

#include "render/bitmapfill.h"
#include "render/context.h"
#include "render/edges.h"
#include "render/pipeline.h"

#include <cstdint>
#include <memory>

class BatchRecorder;
// Frees a batch where its type is known (batch.cpp).
struct BatchRecorderDelete {
    void operator()(BatchRecorder* batch) const;
};

// The pixel box of the last fill's rows before any band was applied (x1, y1
// exclusive), set by BeginBandRows; empty when it drew no row.
struct FillBox {
    int32_t x0, y0, x1, y1;
};

struct PlumeState : PlumeContext {
    PlumeState();
    PlumeState(const PlumeState&) = delete;
    PlumeState& operator=(const PlumeState&) = delete;

    // Colour state beside the record: the last colour word given to a
    // colour operation, and the pattern of the current opaque colour for the
    // target's depth: word k serves rows with y mod 4 == k, pixels in memory
    // order.
    uint32_t colourWord = 0;
    uint32_t ditherPattern[4] = {};
    uint32_t lastError = 0;

    PipelineRow row = {nullptr, 0, 0, 0, INT32_MAX};
    RowBand band = AllRows;
    FillBox lastFill = {};
    // Bumped by every change of the bitmap fill or of the palette tables, so
    // that a batch copies those only when they changed.
    uint64_t fillGeneration = 1, paletteGeneration = 1;

    // While a batch records (batch.h): the operations work out their
    // results and changed box with an empty band and note their draws here.
    bool recording = false;
    std::unique_ptr<BatchRecorder, BatchRecorderDelete> batch;

    EdgePool edges;
    BitmapFillState bitmap; // the row tables are left unset until a fill builds them

    // CoverageRow and ScratchRow of the row loops (pipeline.h); +16: room for
    // the merge's sentinel past the last column.
    alignas(16) uint8_t coverageRow[MaxAntialiasWidth + 16];
    alignas(16) uint8_t scratchRow[MaxAntialiasWidth * 4 + 16];
};

// The state bound to the calling thread; a thread that has none bound gets
// one of its own, made at its first operation and freed when it ends.
PlumeState& PlumeCurrentState();
// The bound state or null, for the error slot.
PlumeState* PlumeBoundStateOrNull();
