// The in-memory surface: a plain zero-filled DIB block; presents nowhere.
#include "surface/memoryregion.h"

#include "surface/dib.h"

#include <algorithm>

MemoryRegion::MemoryRegion(int32_t transparency_, int32_t depth_)
    : PlumeRegion(transparency_), depth(depth_ <= 8 ? 8 : 32) {
    screenDepth = depth;
    // Must precede Create, which builds the blend table when this is nonzero.
    if (depth <= 8) transparency = 0;
}

MemoryRegion::~MemoryRegion() {
    FreeSurfaceDib(header);
}

int MemoryRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (!PlumeRegion::Create(window_ ? window_ : &NoRegionWindow(), clientRect)) return 0;
    FreeSurfaceDib(header);
    // This pointed into the freed block; cleared, it stays null if the allocation fails.
    bits = nullptr;
    header = NewSurfaceDib(depth, rect.right, rect.bottom);
    if (!header) return 0;
    bits = DibBits(header);
    SetIndexForm(header);
    return 1;
}

uint32_t MemoryRegion::Stride() const {
    return SurfaceStride(depth, rect.right);
}

void MemoryRegion::CopyToWindow(const PresentGeometry& g) {
    presented.push_back(g);
    // Widened columns are cut at the edge: on a surface 101 wide, dirty columns 98 to 101 widen to
    // 96 to 104 and count as 5.
    const int32_t x1 = std::min(g.sourceX + g.width, rect.right);
    const int32_t y1 = std::min(g.sourceRow + g.height, rect.bottom);
    const int32_t x0 = std::max(g.sourceX, 0), y0 = std::max(g.sourceRow, 0);
    // Negative differences, from a rectangle wholly outside, would become huge in the unsigned
    // casts.
    if (x1 > x0 && y1 > y0)
        presentedPixels += static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
}
