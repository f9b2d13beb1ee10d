// The two on-screen kinds of render surface. CreateDIBSectRegion keeps its
// pixels in memory shared with the X server, so presenting sends no pixels;
// SetDIBitsRegion keeps them in its own block and sends the rows of each
// rectangle (converted to the screen's format) with a plain image transfer.
#pragma once

#include "platform/ximage.h"
#include "surface/plumeregion.h"

#include <cstdint>
#include <memory>

// The 256 colours every 8-bit surface shows (SharedPalette), as RGB triples.
void SharedPaletteColours(uint8_t (*rgb)[3]);

// What both kinds share: the window's native handle and the count of pixels
// sent, which tests read to see that only dirty rectangles travel.
class ScreenRegion : public PlumeRegion {
  public:
    using PlumeRegion::PlumeRegion;
    ~ScreenRegion() override;

    int32_t Depth() const { return header ? header->biBitCount : 0; }
    uint64_t presentedPixels = 0;

  protected:
    // Binds to the window; false when the window is not one of ours.
    bool BindWindow();
    void CopyToWindow(const PresentGeometry& g) override;
    // The 8-bit indices as screen colours, for deep screens.
    void PreparePalette();

    uint32_t stride = 0;
    const x11::SharedMemory* sharedPixels = nullptr;
    std::unique_ptr<x11::PaletteMap> palette;

  private:
    class PlatformWindow* target = nullptr;
};

class CreateDIBSectRegion : public ScreenRegion {
  public:
    CreateDIBSectRegion(int32_t transparency, const ScreenCaps& screen);
    ~CreateDIBSectRegion() override;
    int Create(RegionWindow* window, const Rect& clientRect) override;

  private:
    std::unique_ptr<x11::SharedMemory> section;
};

class SetDIBitsRegion : public ScreenRegion {
  public:
    // useDeep: "General" "Win31UseDeep" is 1 (else the surface is 8-bit).
    SetDIBitsRegion(int32_t transparency, const ScreenCaps& screen, bool useDeep);
    ~SetDIBitsRegion() override;
    int Create(RegionWindow* window, const Rect& clientRect) override;
};
