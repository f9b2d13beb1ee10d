// The on-screen kinds of render surface. CreateDIBSectRegion keeps its
// pixels in memory shared with the X server, so presenting sends no pixels;
// BackingStoreRegion, for deep screens where no memory can be shared with an
// X server (Wayland, a remote or containerised X display), keeps 32-bit
// pixels in its own block and copies each frame's rectangles into the
// window's backing store, shown as that frame's damage; SetDIBitsRegion
// keeps them in its own block and sends the rows of each rectangle
// (converted to the screen's format) with a plain image transfer.
#pragma once

#include "platform/ximage.h"
#include "surface/plumeregion.h"

#include <cstdint>
#include <memory>
#include <vector>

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
    // The surface as the copies read it.
    x11::SurfacePixels Pixels() const;
    // What of a presented rectangle is read: the widened columns past the
    // right edge are the window's to clip, never pixels we send. False when
    // nothing is left.
    bool ClipToSurface(const PresentGeometry& g, x11::SurfaceCopy* out) const;
    class PlatformWindow* Target() const {
        return target;
    }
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

class BackingStoreRegion : public ScreenRegion {
  public:
    BackingStoreRegion(int32_t transparency, const ScreenCaps& screen);
    ~BackingStoreRegion() override;
    // Fails on screens of 8 bits or fewer and for windows without a backing
    // store, leaving them to the other kinds.
    int Create(RegionWindow* window, const Rect& clientRect) override;
    void BeginDraw() override;
    // Shows the frame's rectangles, all in one flush.
    void EndDraw() override;

  protected:
    // While a frame is drawn the rectangles wait for EndDraw; otherwise
    // they are shown at once.
    void CopyToWindow(const PresentGeometry& g) override;

  private:
    void Flush();
    std::vector<x11::SurfaceCopy> pending; // capacity kept from frame to frame
    bool drawing = false;
};

class SetDIBitsRegion : public ScreenRegion {
  public:
    // useDeep: "General" "Win31UseDeep" is 1 (else the surface is 8-bit).
    SetDIBitsRegion(int32_t transparency, const ScreenCaps& screen, bool useDeep);
    ~SetDIBitsRegion() override;
    int Create(RegionWindow* window, const Rect& clientRect) override;
};
