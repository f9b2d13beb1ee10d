// A 32-bit surface over pixel memory its owner gives it: a compositor's
// shared-memory buffer, which the renderer fills in place. Such buffers keep
// their rows top-down, so the surface's transform mirrors the scene's y: the
// picture comes out upright with the first row of memory at the top, and
// every rectangle the surface reports (changed, erased, presented) counts
// rows in memory order. Present copies nothing: it collects the rectangles
// for the owner, who sends them to the compositor as damage.
#pragma once

#include "surface/plumeregion.h"

#include <vector>

class BufferRegion : public PlumeRegion {
  public:
    explicit BufferRegion(int32_t transparency);
    ~BufferRegion() override;

    // The header for a clientRect-sized surface; the pixels come with
    // SetPixels. The window may be null.
    int Create(RegionWindow* window, const Rect& clientRect) override;
    // The memory the next frames draw in: rows of Stride() bytes, top row
    // first, with one spare row beyond the last that the renderer may touch.
    void SetPixels(void* pixels) { bits = pixels; }
    uint32_t Stride() const;

    // What Present was asked for since the last TakeDamage, in memory rows
    // (top-down), clipped to the surface. The list keeps its storage.
    std::vector<Rect> damage;

  protected:
    void CopyToWindow(const PresentGeometry& g) override;
};
