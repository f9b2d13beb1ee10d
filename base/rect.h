// Rect: a pixel rectangle of a render surface with the Windows rectangle
// rules (right and bottom exclusive, rows counted from the bottom), and the
// few operations the scene and the surfaces apply to it.
#pragma once

#include <algorithm>
#include <cstdint>

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Width or height not positive: what UnionRect ignores and IntersectRect
// reports as no overlap.
inline bool IsRectEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

inline void SetRectEmpty(Rect& r) {
    r = Rect{};
}

// The smallest rectangle holding both; an empty operand is ignored, two give
// all zero.
inline Rect UnionRect(const Rect& a, const Rect& b) {
    if (IsRectEmpty(a)) return IsRectEmpty(b) ? Rect{} : b;
    if (IsRectEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// True when the overlap has area; rectangles that only touch do not meet.
inline bool IntersectRect(Rect* out, const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (IsRectEmpty(r)) r = Rect{};
    if (out) *out = r;
    return !IsRectEmpty(r);
}

// The scene's own emptiness test: all zero, or inverted (then cleared). A
// zero-width but otherwise ordinary rectangle is not empty here; the renderer's
// changed box after a reset is inverted and so reads as "drew nothing".
inline bool CheckRectEmpty(Rect& r) {
    if (r.right < r.left || r.bottom < r.top) {
        r = Rect{};
        return true;
    }
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}
