// The chooser table keyed by fill kind, the shared row buffers and the row
// address hooks; takes the current FillKind and target and hands one
// SpanPipeline to the rectangle and path row loops.
#include "render/pipeline.h"

#include "render/batch.h"

#include <algorithm>

constinit thread_local PipelineRow PlumeRow = {nullptr, 0, 0, 0, INT32_MAX};
constinit thread_local RowBand PlumeBand = AllRows;
alignas(16) constinit thread_local uint8_t CoverageRow[MaxAntialiasWidth + 16]{};
alignas(16) constinit thread_local uint8_t ScratchRow[MaxAntialiasWidth * 4 + 16]{};

namespace {
// Zero-initialised before any dynamic initialiser, so kinds may register
// from any translation unit in any order.
PipelineChooser Choosers[FillKindCount];
} // namespace

bool RegisterFillKind(int32_t fillKind, PipelineChooser chooser) {
    if (fillKind <= FillNone || fillKind >= FillKindCount) return false;
    Choosers[fillKind] = chooser;
    return true;
}

const SpanPipeline* ChooseSpanPipeline(bool antialias) {
    const PlumeContext& c = Plume;
    const int32_t kind = c.FillKind;
    PipelineChooser chooser = (kind > FillNone && kind < FillKindCount) ? Choosers[kind] : nullptr;
    if (!chooser) {
        PlumeFail(PlumeErrNoFill);
        return nullptr;
    }
    uint32_t code = PlumeErrNoFill;
    const SpanPipeline* p = chooser(c.DepthClass, antialias, &code);
    if (!p) PlumeFail(code);
    return p;
}

void PipelineBeginRows(int32_t firstRow) {
    PlumeRow.row = Plume.bits + static_cast<intptr_t>(firstRow) * Plume.stride;
    PlumeRow.y = firstRow;
}

void PipelineNextRow() {
    PlumeRow.row += Plume.stride;
    ++PlumeRow.y;
}

bool BeginBandRows(const SpanPipeline& p, int32_t x0, int32_t x1, int32_t& first, int32_t& last) {
    PlumeLastFill = {x0, first, x1, last};
    const int32_t origin = first;
    first = std::max(first, PlumeBand.y0);
    last = std::min(last, PlumeBand.y1);
    if (first >= last) return false;
    PlumeRow.originRow = origin;
    p.BeginFill(first);
    PlumeRow.originRow = INT32_MAX;
    return true;
}
