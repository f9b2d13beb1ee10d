// PlumeFillPath: takes the edges of the path walk and runs the active-edge
// row loops (aliased, inverse, 5 x 5 anti-aliased), handing spans and
// coverage to the span pipeline of the current fill.
#include "render/batch.h"
#include "render/context.h"
#include "render/coverage.h"
#include "render/edges.h"
#include "render/pathwalk.h"
#include "render/pipeline.h"
#include "render/state.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

constexpr int32_t FloorPixel(int64_t v) {
    return static_cast<int32_t>(v >> DeviceShift);
}
constexpr int32_t CeilPixel(int64_t v) {
    return static_cast<int32_t>((v + DeviceOne - 1) >> DeviceShift);
}
constexpr int64_t RoundPixel(int32_t v) {
    return (static_cast<int64_t>(v) + DeviceHalf) >> DeviceShift;
}

// The active-edge list over the pending edges sorted by first row.
struct ActiveEdges {
    EdgeRecord** pending;
    int32_t pendingCount, next;
    EdgeRecord** active;
    int32_t count;

    static int32_t Step(int32_t x, int64_t by) {
        return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(by));
    }

    void Update(int32_t row) {
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) {
            EdgeRecord* e = active[i];
            if (row > e->LastRow()) continue; // ended: drops out
            e->x = Step(e->x, e->dx);
            active[n++] = e;
        }
        while (next < pendingCount && pending[next]->firstRow <= row) {
            EdgeRecord* e = pending[next++];
            if (row > e->LastRow()) continue;
            // Edges that start above the first row visited catch up at once.
            e->x = Step(e->x, static_cast<int64_t>(e->dx) * (static_cast<int64_t>(row) - e->firstRow));
            active[n++] = e;
        }
        count = n;
        // Order changes little from row to row: insertion sort.
        for (int32_t i = 1; i < n; ++i) {
            EdgeRecord* e = active[i];
            int32_t j = i;
            for (; j > 0 && active[j - 1]->x > e->x; --j)
                active[j] = active[j - 1];
            active[j] = e;
        }
    }
    // True when exactly the two edges now active go on through `row`: neither
    // ends before it and no pending edge starts by then, so x steps by dx
    // alone, with no list upkeep.
    bool OnlyTwoThrough(int32_t row) const {
        if (count != 2) return false;
        if (next < pendingCount && pending[next]->firstRow <= row) return false;
        return active[0]->LastRow() >= row && active[1]->LastRow() >= row;
    }
    // Update(row) where it would only step two edges that both go on
    // through this row, with none joining: then just that (and their order).
    void Advance(int32_t row) {
        if (OnlyTwoThrough(row)) {
            active[0]->x = Step(active[0]->x, active[0]->dx);
            active[1]->x = Step(active[1]->x, active[1]->dx);
            if (active[0]->x > active[1]->x) std::swap(active[0], active[1]);
            return;
        }
        Update(row);
    }
};

// Walks the left/right pairs of one row under the fill rule and gives each
// to `span(xl, xr)`, which returns false to end the row. Returns false
// (code 7 posted) when a left edge has no partner.
template <bool NonZero, typename Span> bool ForEachPair(const ActiveEdges& edges, Span&& span) {
    const int32_t n = edges.count;
    EdgeRecord* const* a = edges.active;
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        if constexpr (NonZero) {
            int32_t winding = a[i]->Direction();
            for (; j < n; ++j) {
                winding += a[j]->Direction();
                if (winding == 0) break;
            }
        }
        if (j >= n) {
            PlumeFail(PlumeErrUnpairedEdge);
            return false;
        }
        if (!span(a[i]->x, a[j]->x)) return true;
        i = j + 1;
    }
    return true;
}

struct Bounds {
    int32_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Bounds ClipBounds(const PlumeState& st, Bounds b) {
    const PlumeRect& c = st.clip;
    return {std::max(b.x0, c.x0), std::max(b.y0, c.y0), std::min(b.x1, c.x1), std::min(b.y1, c.y1)};
}

template <bool NonZero> int AliasedRows(PlumeState& st, ActiveEdges& edges, const SpanPipeline& p, Bounds b) {
    const int32_t clipL = st.clip.x0, clipR = st.clip.x1;
    for (int32_t y = b.y0; y < b.y1; ++y) {
        if (p.BeginRow) p.BeginRow(st);
        edges.Update(y);
        bool ok = ForEachPair<NonZero>(edges, [&](int32_t l, int32_t r) {
            // Column c is inside when x_left < c + 1/2 <= x_right.
            int64_t xl = RoundPixel(l), xr = RoundPixel(r);
            if (xl >= clipR) return false;
            xl = std::max<int64_t>(xl, clipL);
            if (xr >= clipR) {
                p.FillSpan(st, static_cast<int32_t>(xl), clipR, st.row.row);
                return false;
            }
            if (xl < xr) p.FillSpan(st, static_cast<int32_t>(xl), static_cast<int32_t>(xr), st.row.row);
            return true;
        });
        if (!ok) return -1;
        p.EndRow(st);
    }
    return 0;
}

// Inverse rules: the gaps between the pairs, over every row of the clip.
template <bool NonZero> int InverseRows(PlumeState& st, ActiveEdges& edges, const SpanPipeline& p, Bounds b) {
    const int32_t clipL = st.clip.x0, clipR = st.clip.x1;
    for (int32_t y = b.y0; y < b.y1; ++y) {
        if (p.BeginRow) p.BeginRow(st);
        edges.Update(y);
        int64_t cursor = clipL;
        auto gap = [&](int64_t to) {
            to = std::min<int64_t>(to, clipR);
            if (cursor < to)
                p.FillSpan(st, static_cast<int32_t>(cursor), static_cast<int32_t>(to), st.row.row);
        };
        bool ok = ForEachPair<NonZero>(edges, [&](int32_t l, int32_t r) {
            gap(RoundPixel(l));
            cursor = std::max(cursor, RoundPixel(r));
            return cursor < clipR;
        });
        if (!ok) return -1;
        gap(clipR);
        p.EndRow(st);
    }
    return 0;
}

// The pixels [x0, x1) whole in a row whose every sub-row has one span
// reaching over [innerLeft, innerRight) (see RowSpans::single), or an
// empty run. Both ends lie in the clip, at most 16384 pixels (2^28 device
// units) from 0, so five times either fits 32 unsigned bits.
std::pair<int32_t, int32_t> WholeBetween(int32_t innerLeft, int32_t innerRight) {
    const uint32_t pl = (5 * static_cast<uint32_t>(innerLeft) + DeviceHalf) >> DeviceShift;
    const uint32_t pr = (5 * static_cast<uint32_t>(innerRight) + DeviceHalf) >> DeviceShift;
    const uint32_t fullFrom = (pl + 4) / 5, fullTo = pr / 5;
    if (fullFrom >= fullTo) return {0, 0};
    return {static_cast<int32_t>(fullFrom), static_cast<int32_t>(fullTo)};
}

// The sub-row spans of one pixel row, held until all five are known. A
// narrow row then adds them up off CoverageRow and stores its groups once;
// on a wider one the pixels that every sub-row covers whole are set to 25
// in one store instead of five additions. Either way the merge is told
// where those are. Only rows whose five sub-rows have one span each (convex
// shapes) have such an interior; rows with more spans than fit add as they
// go.
struct RowSpans {
    static constexpr int Capacity = 32;
    uint8_t* coverage; // the CoverageRow the spans go into
    int32_t left[Capacity], right[Capacity];
    int count;
    bool direct; // spans went straight into st.coverageRow
    // Every sub-row so far had one span; the interior lies right of all
    // their left ends and left of all their right ends. Pixel c is whole
    // when both fifths floor(5x + 1/2) of those ends bracket [5c, 5c + 5],
    // and the fifths grow with x, so only the innermost ends need them.
    bool single;
    int32_t innerLeft, innerRight;

    void Start() {
        count = 0;
        direct = false;
        single = true;
        innerLeft = INT32_MIN;
        innerRight = INT32_MAX;
    }
    void Add(int32_t xl, int32_t xr) {
        if (!direct && count == Capacity) {
            for (int i = 0; i < count; ++i)
                coverage::AddSpan(coverage, left[i], right[i]);
            direct = true;
        }
        if (direct) {
            coverage::AddSpan(coverage, xl, xr);
            return;
        }
        left[count] = xl;
        right[count] = xr;
        ++count;
    }
    // After each sub-row: `first` is the index of its first span.
    void EndSubRow(int first) {
        if (direct || count - first != 1) {
            single = false; // no interior for this row
            return;
        }
        innerLeft = std::max(innerLeft, left[first]);
        innerRight = std::min(innerRight, right[first]);
    }
    // The run of pixels that every sub-row covers whole, [x0, x1), or an empty one.
    std::pair<int32_t, int32_t> WholeRun() const {
        if (direct || !single) return {0, 0};
        return WholeBetween(innerLeft, innerRight);
    }
    // A narrow row's groups are stored rather than added to, so CoverageRow
    // need not be zero there beforehand.
    bool Narrow(int32_t lo, int32_t hi) const {
        return !direct && count > 0 && coverage::NarrowRow::Fits(lo, hi);
    }
    // Puts the held spans, all inside [lo, hi), into CoverageRow, which is
    // zero there unless the row is narrow; returns WholeRun().
    std::pair<int32_t, int32_t> Finish(int32_t lo, int32_t hi) {
        if (direct) return {0, 0};
        if (Narrow(lo, hi)) {
            coverage::NarrowRow row;
            for (int i = 0; i < count; ++i)
                row.Add(left[i], right[i]);
            row.Store(coverage, lo, hi);
            return WholeRun();
        }
        const auto [a, b] = WholeRun();
        if (b - a < 16) {
            // None, or too short to be worth splitting every span around it.
            for (int i = 0; i < count; ++i)
                coverage::AddSpan(coverage, left[i], right[i]);
            return {a, b};
        }
        const int32_t da = a * DeviceOne, db = b * DeviceOne;
        // Pixel edges fall on whole fifths, so the parts add up to the span.
        for (int i = 0; i < count; ++i) {
            if (left[i] < std::min(right[i], da))
                coverage::AddSpan(coverage, left[i], std::min(right[i], da));
            if (std::max(left[i], db) < right[i])
                coverage::AddSpan(coverage, std::max(left[i], db), right[i]);
        }
        std::memset(coverage + a, 25, static_cast<size_t>(b - a));
        return {a, b};
    }
};

// Edges that start exactly at the first sub-row of a row join the list
// here, without the general update, when that leaves two edges for the
// whole row (the top row of most convex shapes). They are stepped back by
// one dx because the short path advances x before each sub-row uses it.
void JoinAtRowStart(ActiveEdges& edges, int32_t firstSubRow, int32_t lastSubRow) {
    int32_t joining = 0;
    while (edges.next + joining < edges.pendingCount &&
           edges.pending[edges.next + joining]->firstRow == firstSubRow)
        ++joining;
    if (joining == 0 || edges.count + joining != 2) return;
    if (edges.next + joining < edges.pendingCount &&
        edges.pending[edges.next + joining]->firstRow <= lastSubRow)
        return;
    for (int32_t i = 0; i < edges.count; ++i)
        if (edges.active[i]->LastRow() < lastSubRow) return;
    for (int32_t i = 0; i < joining; ++i)
        if (edges.pending[edges.next + i]->LastRow() < lastSubRow) return;
    for (int32_t i = 0; i < joining; ++i) {
        EdgeRecord* e = edges.pending[edges.next++];
        e->x = ActiveEdges::Step(e->x, -static_cast<int64_t>(e->dx));
        edges.active[edges.count++] = e;
    }
}

// The common row between two edges alone (ActiveEdges::OnlyTwoThrough): inside the clip,
// the edges in the same order at all five sub-rows and apart at each, and
// narrow (NarrowRow::Fits). Each sub-row's span then runs from one edge's x
// to the other's, and since x moves in a straight line (checked exactly at
// the first and last sub-row, in 64 bits) the touched range and the whole
// run come from those two sub-rows alone. Gathers the row into `row` and
// steps the edges through it; returns false, with nothing changed, for
// any other row.
bool NarrowBetween(EdgeRecord& e0, EdgeRecord& e1, int32_t clipL, int32_t clipR, coverage::NarrowRow& row,
                   int32_t& lo, int32_t& hi, std::pair<int32_t, int32_t>& whole) {
    auto at = [](const EdgeRecord& e, int k) { return e.x + int64_t{k} * e.dx; };
    const bool swapped = at(e0, 1) > at(e1, 1);
    EdgeRecord& l = swapped ? e1 : e0;
    EdgeRecord& r = swapped ? e0 : e1;
    const int64_t l1 = at(l, 1), l5 = at(l, 5), r1 = at(r, 1), r5 = at(r, 5);
    if (l1 >= r1 || l5 >= r5) return false; // the edges meet or cross
    const int64_t from = std::min(l1, l5), to = std::max(r1, r5);
    if (from < clipL || to > clipR ||
        !coverage::NarrowRow::Fits(static_cast<int32_t>(from), static_cast<int32_t>(to)))
        return false;
    int32_t xl = l.x, xr = r.x;
    for (int k = 0; k < 5; ++k) {
        xl = ActiveEdges::Step(xl, l.dx);
        xr = ActiveEdges::Step(xr, r.dx);
        row.Add(xl, xr);
    }
    l.x = xl;
    r.x = xr;
    lo = static_cast<int32_t>(from);
    hi = static_cast<int32_t>(to);
    whole = WholeBetween(static_cast<int32_t>(std::max(l1, l5)), static_cast<int32_t>(std::min(r1, r5)));
    return true;
}

// The 5 x 5 anti-aliased row loop, in its steps: gather each pixel row's
// coverage (the narrow two-edge row, the two-edge row, the general one),
// note how many rows after it repeat it, hand the row to the pipeline.
// CoverageRow is all zero between fills: each fill clears what it touched
// on the way out, however it ends, so no row starts dirty.
template <bool NonZero> class AntialiasedRowLoop {
  public:
    AntialiasedRowLoop(PlumeState& st, ActiveEdges& edges)
        : st(st), edges(edges), clipL(st.clipDevice.x0), clipR(st.clipDevice.x1) {
        spans.coverage = st.coverageRow;
    }
    ~AntialiasedRowLoop() { Clear(touchedMin, touchedMax); }

    int Run(const SpanPipeline& p, Bounds b) {
        for (int32_t y = b.y0; y < b.y1; ++y) {
            // A repeated row keeps CoverageRow, the touched range and the
            // whole run of the row before.
            if (5 * y + 4 > repeatUntil && !GatherRow(y)) return -1;
            Emit(p, b, y);
        }
        return 0;
    }

  private:
    // Zeroes the pixels of CoverageRow under the device range [lo, hi).
    void Clear(int32_t lo, int32_t hi) {
        if (lo < hi)
            std::memset(st.coverageRow + FloorPixel(lo), 0,
                        static_cast<size_t>(CeilPixel(hi) - FloorPixel(lo)));
    }

    // One sub-row pair into the row's spans, clipped; false ends the sub-row.
    bool AddPair(int32_t xl, int32_t xr) {
        if (xl >= clipR) return false;
        xl = std::max(xl, clipL);
        const bool last = xr >= clipR;
        if (last) xr = clipR;
        if (xl < xr) {
            spans.Add(xl, xr);
            touchedMin = std::min(touchedMin, xl);
            touchedMax = std::max(touchedMax, xr);
        }
        return !last;
    }

    // True when the two edges now active are all there is through the
    // sub-rows of the row (joining at its first sub-row if they start there).
    bool TwoEdgesThrough(int32_t firstSub, int32_t lastSub) {
        if (edges.count < 2 && edges.next < edges.pendingCount) JoinAtRowStart(edges, firstSub, lastSub);
        if (edges.count != 2) return false;
        return edges.OnlyTwoThrough(lastSub) &&
               (!NonZero || edges.active[0]->Direction() + edges.active[1]->Direction() == 0);
    }

    // The narrow row between two edges, stored over CoverageRow at once.
    // The row before's range needs clearing only where it reaches past
    // this row's groups. False, with nothing changed, for any other row.
    bool GatherNarrow(EdgeRecord& e0, EdgeRecord& e1, int32_t lastMin, int32_t lastMax) {
        coverage::NarrowRow narrow;
        std::pair<int32_t, int32_t> whole;
        if (!NarrowBetween(e0, e1, clipL, clipR, narrow, touchedMin, touchedMax, whole)) return false;
        auto endGroup = [](int32_t xr) { return (CeilPixel(xr) + 3) >> 2; };
        if ((lastMin >> 16) < (touchedMin >> 16) || endGroup(lastMax) > endGroup(touchedMax))
            Clear(lastMin, lastMax);
        narrow.Store(st.coverageRow, touchedMin, touchedMax);
        std::tie(st.row.fullX0, st.row.fullX1) = whole;
        return true;
    }

    // Two edges alone, stepped as five updates would: x advances before
    // each sub-row uses it.
    void GatherTwo(EdgeRecord& e0, EdgeRecord& e1) {
        int32_t x0 = e0.x, x1 = e1.x;
        for (int k = 0; k < 5; ++k) {
            x0 = ActiveEdges::Step(x0, e0.dx);
            x1 = ActiveEdges::Step(x1, e1.dx);
            const int first = spans.count;
            AddPair(std::min(x0, x1), std::max(x0, x1));
            spans.EndSubRow(first);
        }
        e0.x = x0;
        e1.x = x1;
    }

    // Any other row: the full list update and the fill rule at every sub-row.
    bool GatherGeneral(int32_t firstSub, int32_t lastSub) {
        for (int32_t s = firstSub; s <= lastSub; ++s) {
            edges.Advance(s);
            const int first = spans.count;
            if (!ForEachPair<NonZero>(edges, [this](int32_t l, int32_t r) { return AddPair(l, r); }))
                return false;
            spans.EndSubRow(first);
        }
        return true;
    }

    // A row between two vertical edges repeats its coverage in the rows
    // after it up to the sub-row where either ends or another edge starts.
    void NoteRepeat(const EdgeRecord* e0, const EdgeRecord* e1) {
        repeatUntil = INT32_MIN;
        if (!e0 || e0->dx != 0 || e1->dx != 0) return;
        repeatUntil = std::min(e0->LastRow(), e1->LastRow());
        if (edges.next < edges.pendingCount)
            repeatUntil = std::min(repeatUntil, edges.pending[edges.next]->firstRow - 1);
    }

    // The coverage of pixel row y into CoverageRow; false (code 7 posted)
    // for an unpaired edge.
    bool GatherRow(int32_t y) {
        const int32_t firstSub = 5 * y, lastSub = firstSub + 4;
        const bool twoEdges = TwoEdgesThrough(firstSub, lastSub);
        EdgeRecord* const e0 = twoEdges ? edges.active[0] : nullptr;
        EdgeRecord* const e1 = twoEdges ? edges.active[1] : nullptr;
        const int32_t lastMin = touchedMin, lastMax = touchedMax;
        touchedMin = INT32_MAX;
        touchedMax = INT32_MIN;
        spans.Start();
        // A shape's rows change width slowly: after a wide row the next is
        // taken for wide without a try.
        const bool lastWide = lastMin < lastMax && !coverage::NarrowRow::Fits(lastMin, lastMax);
        if (!twoEdges || lastWide || !GatherNarrow(*e0, *e1, lastMin, lastMax)) {
            Clear(lastMin, lastMax);
            if (twoEdges)
                GatherTwo(*e0, *e1);
            else if (!GatherGeneral(firstSub, lastSub))
                return false;
            std::tie(st.row.fullX0, st.row.fullX1) = spans.Finish(touchedMin, touchedMax);
        }
        NoteRepeat(e0, e1);
        return true;
    }

    // Hands row y to the pipeline, and the rows after it that repeat its
    // coverage straight on when the merge is all the pipeline does per row.
    void Emit(const SpanPipeline& p, Bounds b, int32_t& y) {
        if (p.BeginRow) p.BeginRow(st);
        if (touchedMin < touchedMax) {
            const int32_t x0 = FloorPixel(touchedMin), x1 = CeilPixel(touchedMax);
            if (p.FillSpan) p.FillSpan(st, x0, x1, st.scratchRow);
            p.ResolveCoverage(st, x0, x1);
            if (5 * y + 9 <= repeatUntil && !p.BeginRow && !p.FillSpan) {
                for (; y + 1 < b.y1 && 5 * y + 9 <= repeatUntil; ++y) {
                    p.EndRow(st);
                    p.ResolveCoverage(st, x0, x1);
                }
            }
        }
        p.EndRow(st);
    }

    PlumeState& st;
    ActiveEdges& edges;
    const int32_t clipL, clipR;
    RowSpans spans;
    int32_t touchedMin = INT32_MAX, touchedMax = INT32_MIN; // device range of the row's spans
    int32_t repeatUntil = INT32_MIN;                        // last sub-row that repeats the row gathered last
};

template <bool NonZero>
int AntialiasedRows(PlumeState& st, ActiveEdges& edges, const SpanPipeline& p, Bounds b) {
    AntialiasedRowLoop<NonZero> loop(st, edges);
    return loop.Run(p, b);
}

using RowLoop = int (*)(PlumeState&, ActiveEdges&, const SpanPipeline&, Bounds);

int FillEdges(PlumeState& st, int fillRule, bool antialias, const PathBounds& box) {
    const int32_t n = st.edges.Count();
    const bool inverse = fillRule & 2;
    const bool nonZero = fillRule & 1;
    // No edge kept (none reaches a row, or with anti-aliasing a sub-row,
    // inside the clip) draws nothing and changes nothing, the box included.
    if (n == 0 && !inverse) return 0;

    Bounds b;
    if (inverse) {
        const PlumeRect& c = st.clip;
        b = {c.x0, c.y0, c.x1, c.y1};
    } else if (antialias) {
        b = ClipBounds(st, {FloorPixel(box.minX), FloorPixel(box.minY), FloorPixel(box.maxX) + 1,
                            FloorPixel(box.maxY) + 1});
    } else {
        auto r = [](int32_t v) { return static_cast<int32_t>(RoundPixel(v)); };
        b = ClipBounds(st, {r(box.minX), r(box.minY), r(box.maxX), r(box.maxY)});
    }
    if (b.Empty()) return 0;

    const SpanPipeline* p = ChooseSpanPipeline(st, antialias);
    if (!p) return -1;

    EdgeRecord** index = st.edges.MakeIndex(n); // n pending, then n active
    if (!index) return -1;
    std::sort(index, index + n,
              [](const EdgeRecord* l, const EdgeRecord* r) { return l->firstRow < r->firstRow; });
    ActiveEdges edges{index, n, 0, index + n, 0};

    ExtendChangedRect(st, b.x0, b.y0, b.x1, b.y1);
    RowLoop loop;
    if (inverse)
        loop = nonZero ? InverseRows<true> : InverseRows<false>;
    else if (antialias)
        loop = nonZero ? AntialiasedRows<true> : AntialiasedRows<false>;
    else
        loop = nonZero ? AliasedRows<true> : AliasedRows<false>;
    if (!BeginBandRows(st, *p, b.x0, b.x1, b.y0, b.y1)) return 0;
    int result = loop(st, edges, *p, b);
    st.row.fullX0 = st.row.fullX1 = 0;
    if (p->EndFill) p->EndFill(st);
    return result;
}

} // namespace

int FillPathOn(PlumeState& st, const PlumePoint* points, const uint8_t* verbs, int count, int fillRule) {
    if (!points || !verbs || static_cast<unsigned>(fillRule) > 3) return PlumeFail(PlumeErrNullArgument);
    if (!st.bits) return PlumeFail(PlumeErrNoBits);
    if (st.FillKind == FillNone) return PlumeFail(PlumeErrNoFill);
    // Only the even-odd and nonzero rules are anti-aliased; the inverse rules
    // always take the aliased loop.
    const bool antialias = st.antialias && !(fillRule & 2);
    // CoverageRow and ScratchRow hold 16384 pixels, and sub-rows must fit the
    // 24-bit rows of the edge records.
    if (antialias && (st.clip.x1 > MaxAntialiasWidth || st.clip.y1 > MaxStoredRow / 5))
        return PlumeFail(PlumeErrNoAntialias);

    st.edges.Reset();
    PathBounds box;
    int result = BuildPathEdges(st, points, verbs, count, antialias, box);
    if (result == 0) result = FillEdges(st, fillRule, antialias, box);
    st.edges.ReleaseAll();
    return result;
}

int PlumeFillPath(const PlumePoint* points, const uint8_t* verbs, int count, int fillRule) {
    PlumeState& st = PlumeCurrentState();
    st.lastFill = {};
    const int result = FillPathOn(st, points, verbs, count, fillRule);
    if (st.recording) RecordFillPath(st, points, verbs, count, fillRule);
    return result;
}
