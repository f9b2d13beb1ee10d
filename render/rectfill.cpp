// PlumeFillRect: takes two user corners, rounds and clips them and hands the
// rows of the rectangle to the current fill's aliased span pipeline.
#include "render/batch.h"
#include "render/context.h"
#include "render/pipeline.h"

#include <algorithm>

namespace {

int FillRect(const PlumePoint* corners) {
    if (!corners) return 0;
    if (!Plume.bits) return PlumeFail(PlumeErrNoBits);
    if (Plume.FillKind == FillNone) return PlumeFail(PlumeErrNoFill);

    const DevicePoint a = PlumeTransform(corners[0].x, corners[0].y);
    const DevicePoint b = PlumeTransform(corners[1].x, corners[1].y);
    const PlumeRect& clip = Plume.clip;
    const int32_t x0 = std::max(DeviceToPixel(std::min(a.x, b.x)), clip.x0);
    const int32_t y0 = std::max(DeviceToPixel(std::min(a.y, b.y)), clip.y0);
    const int32_t x1 = std::min(DeviceToPixel(std::max(a.x, b.x)), clip.x1);
    const int32_t y1 = std::min(DeviceToPixel(std::max(a.y, b.y)), clip.y1);
    if (x0 >= x1 || y0 >= y1) return 0;

    // Rectangles are never anti-aliased.
    const SpanPipeline* p = ChooseSpanPipeline(false);
    if (!p) return -1;
    ExtendChangedRect(x0, y0, x1, y1);
    int32_t first = y0, last = y1;
    if (!BeginBandRows(*p, x0, x1, first, last)) return 0;
    for (int32_t y = first; y < last; ++y) {
        if (p->BeginRow) p->BeginRow();
        p->FillSpan(x0, x1, PlumeRow.row);
        p->EndRow();
    }
    if (p->EndFill) p->EndFill();
    return 0;
}

} // namespace

int PlumeFillRect(const PlumePoint* corners) {
    PlumeLastFill = {};
    const int result = FillRect(corners);
    if (PlumeRecording) RecordFillRect(corners);
    return result;
}
