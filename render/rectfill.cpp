// PlumeFillRect: takes two user corners, rounds and clips them and hands the
// rows of the rectangle to the current fill's aliased span pipeline.
#include "render/batch.h"
#include "render/context.h"
#include "render/pipeline.h"
#include "render/state.h"

#include <algorithm>

// Fills the half-open pixel box spanned by two opposite corners, row by row, on the current state.
// The public entry clears lastFill first and, while recording is on, records the call whatever the
// fill returned.
int FillRectOn(PlumeState& st, const PlumePoint* corners) {
    if (!corners) return 0;
    if (!st.bits) return PlumeFail(PlumeErrNoBits);
    if (st.FillKind == FillNone) return PlumeFail(PlumeErrNoFill);

    const DevicePoint a = PlumeTransform(st.matrix, corners[0].x, corners[0].y);
    const DevicePoint b = PlumeTransform(st.matrix, corners[1].x, corners[1].y);
    const PlumeRect& clip = st.clip;
    // Sorting after the transform lets the corners come in either order: pixel columns 30 and 10
    // under a clip of 0 to 20 give x0 = 10, x1 = 20.
    const int32_t x0 = std::max(DeviceToPixel(std::min(a.x, b.x)), clip.x0);
    const int32_t y0 = std::max(DeviceToPixel(std::min(a.y, b.y)), clip.y0);
    const int32_t x1 = std::min(DeviceToPixel(std::max(a.x, b.x)), clip.x1);
    const int32_t y1 = std::min(DeviceToPixel(std::max(a.y, b.y)), clip.y1);
    // An empty box counts as success and leaves the changed rectangle untouched.
    if (x0 >= x1 || y0 >= y1) return 0;

    // Rectangles are never anti-aliased.
    const SpanPipeline* p = ChooseSpanPipeline(st, false);
    if (!p) return -1;
    ExtendChangedRect(st, x0, y0, x1, y1);
    int32_t first = y0, last = y1;
    if (!BeginBandRows(st, *p, x0, x1, first, last)) return 0;
    for (int32_t y = first; y < last; ++y) {
        // BeginRow and EndFill may be null, as in the bitmap pipelines, but EndRow is called
        // unchecked, so a pipeline used here must supply it.
        if (p->BeginRow) p->BeginRow(st);
        p->FillSpan(st, x0, x1, st.row.row);
        p->EndRow(st);
    }
    if (p->EndFill) p->EndFill(st);
    return 0;
}

int PlumeFillRect(const PlumePoint* corners) {
    PlumeState& st = PlumeCurrentState();
    st.lastFill = {};
    const int result = FillRectOn(st, corners);
    if (st.recording) RecordFillRect(st, corners);
    return result;
}
