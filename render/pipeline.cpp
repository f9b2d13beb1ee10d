// The chooser table keyed by fill kind, the shared row buffers and the row
// address hooks; takes the current FillKind and target and hands one
// SpanPipeline to the rectangle and path row loops.
#include "render/pipeline.h"

#include "render/state.h"

#include <algorithm>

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

const SpanPipeline* ChooseSpanPipeline(PlumeState& st, bool antialias) {
    const PlumeContext& c = st;
    const int32_t kind = c.FillKind;
    PipelineChooser chooser = (kind > FillNone && kind < FillKindCount) ? Choosers[kind] : nullptr;
    if (!chooser) {
        PlumeFail(PlumeErrNoFill);
        return nullptr;
    }
    uint32_t code = PlumeErrNoFill;
    const SpanPipeline* p = chooser(st, antialias, &code);
    if (!p) PlumeFail(code);
    return p;
}

void PipelineBeginRows(PlumeState& st, int32_t firstRow) {
    st.row.row = st.bits + static_cast<intptr_t>(firstRow) * st.stride;
    st.row.y = firstRow;
}

void PipelineNextRow(PlumeState& st) {
    st.row.row += st.stride;
    ++st.row.y;
}

bool BeginBandRows(PlumeState& st, const SpanPipeline& p, int32_t x0, int32_t x1, int32_t& first,
                   int32_t& last) {
    st.lastFill = {x0, first, x1, last};
    const int32_t origin = first;
    first = std::max(first, st.band.y0);
    last = std::min(last, st.band.y1);
    if (first >= last) return false;
    st.row.originRow = origin;
    p.BeginFill(st, first);
    st.row.originRow = INT32_MAX;
    return true;
}
