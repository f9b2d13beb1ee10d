// Internal side of frames in bands (plume.h, PlumeBeginBatch): while a
// thread records, every public operation notes itself here after running as
// usual, drawing operations with an empty band, so that they work out their
// results and the changed box but touch no pixel. The flush replays the
// notes once per band, on as many threads as the frame needs.
#pragma once

#include "render/plume.h"
#include "render/tiledimage.h"

#include <cstdint>

extern thread_local constinit bool PlumeRecording;

// The pixel box of the last fill's rows before any band was applied (x1, y1
// exclusive), set by BeginBandRows; empty when it drew no row.
struct FillBox {
    int32_t x0, y0, x1, y1;
};
extern thread_local constinit FillBox PlumeLastFill;

// A bitmap fill's arguments, as the four Plume*BitmapFill calls take them
// and as a note keeps them: a tiled copy when `tiled` is set, else the DIB.
struct BitmapFillArgs {
    bool perspective;
    const BITMAPINFOHEADER* header;
    const void* bits;
    const PlumeTiledImage* tiled;
    uint32_t flags;
    PlumePoint points[4]; // the affine forms use the first three
    uint32_t tint;
    const RGBQUAD* colourTable; // copied when noted: callers may reuse theirs
    const uint8_t* tables[4];   // red, green, blue, alpha; kept by pointer
    int32_t offset;
};

void RecordSelectTarget(const BITMAPINFOHEADER* header, void* bits, int format16);
void RecordAntialias(int flag);
void RecordMatrix(const PlumeMatrix& matrix);
void RecordClip(const PlumeRect& clip);
void RecordPalette(const LOGPALETTE& palette);
void RecordDefaultPalette(int modeFlag);
void RecordColour(uint32_t colour);
void RecordTransparentColour(uint32_t colour, uint32_t transparency);
void RecordBitmapFill(const BitmapFillArgs& args);
// What every bitmap fill call comes to (render/bitmapfill.cpp): notes the
// fill while a batch records, then sets it up.
int PlumeSetBitmapFillFrom(const BitmapFillArgs& args);
// After the operation ran: noted only when it had rows to draw.
void RecordFillRect(const PlumePoint* corners);
void RecordFillPath(const PlumePoint* points, const uint8_t* verbs, int count, int fillRule);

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
