// The surface over a buffer someone else owns.
#include "surface/bufferregion.h"

#include "surface/dib.h"

#include <algorithm>

BufferRegion::BufferRegion(int32_t transparency_) : PlumeRegion(transparency_) {
    screenDepth = 32;
}

BufferRegion::~BufferRegion() {
    FreeSurfaceDib(header);
}

int BufferRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (!PlumeRegion::Create(window_ ? window_ : &NoRegionWindow(), clientRect)) return 0;
    FreeSurfaceDib(header);
    bits = nullptr;
    // A header block only: the pixels are the owner's.
    header = NewSurfaceDib(32, rect.right, 0);
    if (!header) return 0;
    header->biHeight = rect.bottom;
    header->biSizeImage = Stride() * static_cast<uint32_t>(rect.bottom);
    // Scene y up becomes memory rows down: row 0 is the top of the picture.
    transform.d = -transform.d;
    return 1;
}

uint32_t BufferRegion::Stride() const {
    return SurfaceStride(32, rect.right);
}

void BufferRegion::CopyToWindow(const PresentGeometry& g) {
    // The source rows are memory rows here, which are the buffer's own.
    const Rect r{std::max(g.sourceX, 0), std::max(g.sourceRow, 0), std::min(g.sourceX + g.width, rect.right),
                 std::min(g.sourceRow + g.height, rect.bottom)};
    if (r.right > r.left && r.bottom > r.top) damage.push_back(r);
}
