// Internal side of frames in bands (plume.h, PlumeBeginBatch): while a state
// records, every drawing operation runs as usual with an empty band, so that
// it works out its result and changed box but touches no pixel, and then
// notes itself with everything its draw needs. The flush draws the notes
// once per band, each band with a state of its own, on as many threads as
// the frame needs.
#pragma once

#include "render/plume.h"
#include "render/state.h"
#include "render/tiledimage.h"

#include <cstdint>

// A bitmap fill's arguments, as the four Plume*BitmapFill calls take them:
// a tiled copy when `tiled` is set, else the DIB. Read during the call only.
struct BitmapFillArgs {
    bool perspective;
    const BITMAPINFOHEADER* header;
    const void* bits;
    const PlumeTiledImage* tiled;
    uint32_t flags;
    PlumePoint points[4]; // the affine forms use the first three
    uint32_t tint;
    const RGBQUAD* colourTable;
    const uint8_t* tables[4]; // red, green, blue, alpha
    int32_t offset;
};

// What every bitmap fill call comes to (render/bitmapfill.cpp).
int PlumeSetBitmapFillFrom(const BitmapFillArgs& args);

// The draws themselves, on the state given: what the entry points run on
// the bound state and the bands on theirs.
int FillRectOn(PlumeState& st, const PlumePoint* corners);
int FillPathOn(PlumeState& st, const PlumePoint* points, const uint8_t* verbs, int count, int fillRule);

// After a draw ran on a recording state: noted when it had rows to draw.
void RecordFillRect(PlumeState& st, const PlumePoint* corners);
void RecordFillPath(PlumeState& st, const PlumePoint* points, const uint8_t* verbs, int count, int fillRule);

// The automatic band count, kept apart to be checked on its own. The budget
// is what one band's drawing may take of the saver's 15 ms frame when the
// rest of the frame (noting the operations, presenting) takes besidesMs: no
// less than 4 ms is left for that, and drawing gets at least 3. From the
// last frame's drawing, workMs of processor time over all its bands and
// wallMs from start to end, the count grows at once to keep every band's
// work within the budget, by one more while the drawing took longer than
// the budget, never past `most`; it shrinks by one once both would clearly
// fit in fewer.
double BandBudgetMs(double besidesMs);
int32_t AutomaticBands(int32_t current, double workMs, double wallMs, double budgetMs, int32_t most);
