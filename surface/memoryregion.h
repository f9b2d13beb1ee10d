// MemoryRegion: a render surface whose pixels live in the program's memory
// and reach no screen. Presenting only counts what would have been copied;
// the headless renderer, benchmarks and tests draw on it.
#pragma once

#include "surface/plumeregion.h"

#include <cstdint>
#include <vector>

class MemoryRegion : public PlumeRegion {
  public:
    // depth 8 (palettised, as on a 256-colour screen) or 32. Like the
    // preferred on-screen kind, an 8-bit surface never draws see-through.
    MemoryRegion(int32_t transparency, int32_t depth);
    ~MemoryRegion() override;

    // The window may be null: the surface then presents to nothing at all.
    int Create(RegionWindow* window, const Rect& clientRect) override;

    int32_t Depth() const { return depth; }
    uint32_t Stride() const;

    // What Present was asked to copy since the last reset: each copy, and the
    // pixels after the window's clipping of the widened columns. Resetting
    // keeps the list's storage, so steady frames allocate nothing.
    uint64_t presentedPixels = 0;
    std::vector<PresentGeometry> presented;
    void ResetPresentCount() {
        presentedPixels = 0;
        presented.clear();
    }

  protected:
    void CopyToWindow(const PresentGeometry& g) override;

  private:
    int32_t depth;
};
