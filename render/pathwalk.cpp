// Path walk and edge set-up: takes user-space points and PolyDraw verbs,
// flattens curves, transforms every point and hands non-horizontal edges,
// stepped to their first row centre, to the EdgePool.
#include "render/pathwalk.h"

#include "render/context.h"
#include "render/edges.h"
#include "render/state.h"

#include <algorithm>

namespace {

struct EdgeBuilder {
    PlumeState& st;
    bool antialias;
    int64_t clipTop, clipBottom; // device units
    int64_t rowLimit;            // last row (sub-row) any loop visits
    PathBounds* bounds;

    void Extend(int32_t x, int32_t y) {
        PathBounds& b = *bounds;
        if (!b.any) {
            b = {x, y, x, y, true};
            return;
        }
        b.minX = std::min(b.minX, x);
        b.minY = std::min(b.minY, y);
        b.maxX = std::max(b.maxX, x);
        b.maxY = std::max(b.maxY, y);
    }

    // Returns false after posting an error (pool exhausted).
    bool Add(DevicePoint p0, DevicePoint p1) {
        if (p0.x == p1.x && p0.y == p1.y) return true;
        if ((p0.y < clipTop && p1.y < clipTop) || (p0.y >= clipBottom && p1.y >= clipBottom)) return true;
        int32_t direction = 1;
        if (p0.y > p1.y) {
            std::swap(p0, p1);
            direction = -1;
        }
        Extend(p0.x, p0.y);
        Extend(p1.x, p1.y);
        if (p0.y == p1.y) return true; // horizontal: no row crossing

        // Rows in `shift` fraction bits: 14 for pixel rows, 12 for sub-rows,
        // where y + floor(y / 4) read with 12 fraction bits is 5y.
        int64_t y0 = p0.y, y1 = p1.y;
        int shift = DeviceShift;
        if (antialias) {
            y0 += y0 >> 2;
            y1 += y1 >> 2;
            shift = 12;
        }
        const int64_t one = int64_t{1} << shift, half = one >> 1;
        const int64_t dxWhole = static_cast<int64_t>(p1.x) - p0.x;
        int64_t dx = dxWhole * one / (y1 - y0);
        if (dx < INT32_MIN || dx > INT32_MAX) dx = dxWhole;
        dx = static_cast<int32_t>(static_cast<uint32_t>(dx)); // wraps only for absurd widths

        int64_t first = (y0 + half) >> shift; // smallest r with r + 1/2 > y0
        int64_t last = (y1 - half) >> shift;  // largest r with r + 1/2 <= y1
        if (last < 0 || first > last) return true;
        last = std::min({last, rowLimit, int64_t{MaxStoredRow}});
        if (first > last) return true;

        // x at the centre of the first row.
        const int64_t frac = y0 & (one - 1);
        int64_t x = p0.x - ((dx * (frac - half)) >> shift);
        if (frac >= half) x += dx;

        EdgeRecord* e = st.edges.Append();
        if (!e) return false;
        e->x = static_cast<int32_t>(static_cast<uint32_t>(x));
        e->dx = static_cast<int32_t>(dx);
        e->firstRow = static_cast<int32_t>(first);
        e->lastAndDir = static_cast<uint32_t>(last) | static_cast<uint32_t>(direction) << 24;
        return true;
    }
};

struct UserPoint {
    int64_t x, y;
};

DevicePoint ToDevice(const PlumeMatrix& m, UserPoint p) {
    return PlumeTransform(m, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
}

int64_t Abs(int64_t v) {
    return v < 0 ? -v : v;
}

int64_t Measure(int64_t ax, int64_t ay) {
    return ax + ay + 2 * std::max(ax, ay);
}

// Cubic from p0 to p3 as lines, by midpoint subdivision in user space.
// Points stay within the convex hull of the int32 controls, so the int64
// arithmetic never overflows and every generated point fits int32.
int Flatten(EdgeBuilder& edges, UserPoint p0, UserPoint p1, UserPoint p2, UserPoint p3, int depth) {
    const int64_t flat = edges.st.flatness;
    const int64_t m1 = Measure(Abs(3 * p1.x - 2 * p0.x - p3.x), Abs(3 * p1.y - 2 * p0.y - p3.y));
    const int64_t m2 = Measure(Abs(3 * p2.x - p0.x - 2 * p3.x), Abs(3 * p2.y - p0.y - 2 * p3.y));
    if (m1 < flat && m2 < flat)
        return edges.Add(ToDevice(edges.st.matrix, p0), ToDevice(edges.st.matrix, p3)) ? 0 : -1;
    if (depth >= MaxCurveDepth) return PlumeFail(PlumeErrCurveTooDeep);
    const UserPoint a = {(p0.x + p1.x) >> 1, (p0.y + p1.y) >> 1};
    const UserPoint c = {(p2.x + p3.x) >> 1, (p2.y + p3.y) >> 1};
    const UserPoint b1 = {(p0.x + 2 * p1.x + p2.x) >> 2, (p0.y + 2 * p1.y + p2.y) >> 2};
    const UserPoint b2 = {(p1.x + 2 * p2.x + p3.x) >> 2, (p1.y + 2 * p2.y + p3.y) >> 2};
    const UserPoint mid = {(p0.x + 3 * p1.x + 3 * p2.x + p3.x) >> 3,
                           (p0.y + 3 * p1.y + 3 * p2.y + p3.y) >> 3};
    if (Flatten(edges, p0, a, b1, mid, depth + 1) != 0) return -1;
    return Flatten(edges, mid, b2, c, p3, depth + 1);
}

} // namespace

int BuildPathEdges(PlumeState& st, const PlumePoint* points, const uint8_t* verbs, int32_t count,
                   bool antialias, PathBounds& bounds) {
    bounds = {};
    const PlumeContext& c = st;
    EdgeBuilder edges{st, antialias, c.clipDevice.y0, c.clipDevice.y1, 0, &bounds};
    edges.rowLimit =
        antialias ? 5 * static_cast<int64_t>(c.clip.y1) - 1 : static_cast<int64_t>(c.clip.y1) - 1;

    constexpr uint8_t Close = PlumeCloseFigure;
    auto kindOf = [](uint8_t v) { return static_cast<uint8_t>(v & ~Close); };
    if (count <= 0 || kindOf(verbs[0]) != PlumeMoveTo) return PlumeFail(PlumeErrBadPath);

    UserPoint startUser{}, curUser{};
    DevicePoint start{}, cur{};
    bool open = false, needMove = false;
    for (int32_t i = 0; i < count;) {
        const uint8_t verb = verbs[i];
        const uint8_t kind = kindOf(verb);
        if (kind == PlumeMoveTo) {
            if (open && !edges.Add(cur, start)) return -1;
            curUser = startUser = {points[i].x, points[i].y};
            cur = start = ToDevice(st.matrix, curUser);
            open = true;
            needMove = false;
            ++i;
            continue;
        }
        if (needMove) return PlumeFail(PlumeErrBadPath);
        bool close;
        if (kind == PlumeLineTo) {
            UserPoint p = {points[i].x, points[i].y};
            DevicePoint d = ToDevice(st.matrix, p);
            if (!edges.Add(cur, d)) return -1;
            curUser = p;
            cur = d;
            close = verb & Close;
            ++i;
        } else if (kind == PlumeBezierTo) {
            if (count - i < 3) return PlumeFail(PlumeErrBadPath);
            UserPoint p1 = {points[i].x, points[i].y}, p2 = {points[i + 1].x, points[i + 1].y};
            UserPoint p3 = {points[i + 2].x, points[i + 2].y};
            if (Flatten(edges, curUser, p1, p2, p3, 0) != 0) return -1;
            curUser = p3;
            cur = ToDevice(st.matrix, p3);
            close = verbs[i + 2] & Close; // PolyDraw puts the close flag on the end point
            i += 3;
        } else {
            return PlumeFail(PlumeErrBadPath);
        }
        if (close) {
            if (!edges.Add(cur, start)) return -1;
            curUser = startUser;
            cur = start;
            open = false;
            needMove = true;
        }
    }
    if (open && !edges.Add(cur, start)) return -1;
    return 0;
}
