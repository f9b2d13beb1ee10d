// PlumeRegion: the offscreen picture of one animation window and the narrow
// drawing interface the scene objects use (set a colour or a mapped picture,
// fill a quadrilateral). The base class draws; the concrete kinds own the
// pixels and copy presented rectangles to their window.
#pragma once

#include "base/rect.h"
#include "images/tiledcopy.h"
#include "render/plume.h"
#include "settings/screencaps.h"

#include <chrono>
#include <cstdint>

// "The window" a surface presents to, as far as the plain layers need it.
// The desktop layer's windows implement it (and the concrete surface kinds
// reach their own window type through it).
class RegionWindow {
  public:
    virtual ~RegionWindow() = default;
    // Makes the 256 colours of SharedPalette the window's colours; returns the
    // number of entries realised, 0 when the window has no device to show them.
    virtual int RealizeSharedPalette() = 0;
};

// Stands in for a window when a surface has none (in memory, or over a
// buffer someone else shows): no device to realise a palette on.
RegionWindow& NoRegionWindow();

// Where one Present copy comes from and goes to. Source rows are surface rows
// (bottom-up, row 0 lowest on the screen); the destination is window client
// coordinates (top-down). Columns the widening adds past the surface's right
// edge fall outside the client area and are clipped by the window.
struct PresentGeometry {
    int32_t sourceX;   // first column, a multiple of 4
    int32_t sourceRow; // lowest surface row copied
    int32_t width;     // a multiple of 4 (whole surface: its width)
    int32_t height;    // rows copied
    int32_t destX, destY;

    friend bool operator==(const PresentGeometry&, const PresentGeometry&) = default;
};

// The copy for a dirty rectangle on a surface of surfaceWidth x surfaceHeight
// placed at origin; a null or empty rectangle (right <= left or top >= bottom)
// copies the whole surface.
PresentGeometry ComputePresentGeometry(int32_t surfaceWidth, int32_t surfaceHeight, int32_t originX,
                                       int32_t originY, const Rect* dirty);

// Runs one present (a copy to the screen and any wait for it) and tells the
// renderer how long it took, so that the automatic bands leave it room.
template <class Copy> void TimedPresent(Copy copy) {
    const auto start = std::chrono::steady_clock::now();
    copy();
    PlumeNotePresentTime(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

class PlumeRegion {
  public:
    // screen: the screen the surface is shown on, as its creator knows it.
    explicit PlumeRegion(int32_t transparency, const ScreenCaps& screen = ScreenCaps{});
    virtual ~PlumeRegion() = default;
    PlumeRegion(const PlumeRegion&) = delete;
    PlumeRegion& operator=(const PlumeRegion&) = delete;

    // Binds the surface to its window and client rectangle: 1 = usable. The
    // base sets up the transform and tables; the kinds then make their pixels.
    virtual int Create(RegionWindow* window, const Rect& clientRect);
    // Realises SharedPalette for 8-bit surfaces: 1 when entries were realised.
    virtual int RealizePalette();
    // Makes this surface the renderer's target with anti-aliasing on and
    // starts a batch (plume.h): what is filled until the first Present or
    // EndDraw is drawn then, in bands over threads where that is set up.
    virtual void BeginDraw();
    virtual void EndDraw();
    // Copies a dirty rectangle (null or empty: everything) to the window,
    // after drawing what the batch holds.
    virtual void Present(const Rect* dirty);
    // Colour bytes c0 red, c1 green, c2 blue scaled by brightness; c3 passes
    // through as the alpha byte of a transparent fill.
    virtual void SetColour(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, double brightness,
                           int32_t transparencyArg);
    // The packed DIB image.dib with texel (0,0) at p1, the end of its first
    // stored row at p2, the start of its last stored row at p3, the other
    // corner at p4; read from image.tiled when the picture has a tiled copy.
    // Both must stay until the batch is drawn.
    virtual void SetBitmapFill(const FacePicture& image, PlumePoint p1, PlumePoint p2, PlumePoint p3,
                               PlumePoint p4, double brightness, int32_t fillMode, int32_t transparencyArg,
                               int32_t reserved);
    virtual void FillQuad(PlumePoint p1, PlumePoint p2, PlumePoint p3, PlumePoint p4);
    // Black over r (surface pixels); the clip stays as it was.
    void EraseRect(const Rect& r);
    // The box of what the fills since ResetChangedRect touched.
    void ResetChangedRect();
    Rect ChangedRect() const;

    const Rect* GetRect() const { return &rect; }
    void SetPerspective(int32_t on) { perspective = on; }

    int32_t transparency;
    int32_t perspective = 1;
    int32_t force8Bit = 0;
    int32_t rasterCaps;
    int32_t screenDepth;
    int32_t originX = 0, originY = 0;
    BITMAPINFOHEADER* header = nullptr; // owned by the concrete kind
    void* bits = nullptr;               // pixel row 0
    PlumeMatrix transform{};
    RegionWindow* window = nullptr; // not owned
    Rect rect;                      // (0, 0, width, height)

  protected:
    // The concrete kind's copy of one rectangle; the base copies nothing.
    virtual void CopyToWindow(const PresentGeometry&) {}
    bool WantsPalette() const { return screenDepth <= 8 || force8Bit != 0; }
};
