// The drawing side of every render surface: fills, target selection and the
// geometry of presenting a dirty rectangle.
#include "surface/plumeregion.h"

#include "render/tiledimage.h"
#include "surface/dib.h"
#include "surface/renderglobals.h"

namespace {

// Brightness in [0, 1]; NaN (a degenerate normal) reads as dark.
double ClampBrightness(double b) {
    if (!(b > 0.0)) return 0.0;
    return b > 1.0 ? 1.0 : b;
}

} // namespace

PresentGeometry ComputePresentGeometry(int32_t surfaceWidth, int32_t surfaceHeight, int32_t originX,
                                       int32_t originY, const Rect* dirty) {
    if (!dirty || dirty->right <= dirty->left || dirty->top >= dirty->bottom)
        return {0, 0, surfaceWidth, surfaceHeight, originX, originY};
    const int32_t x0 = dirty->left & ~3; // round down, also below zero
    const int32_t w = (dirty->right - x0 + 3) & ~3;
    return {x0,
            dirty->top,
            w,
            dirty->bottom - dirty->top,
            originX + x0,
            originY + (surfaceHeight - dirty->bottom)};
}

PlumeRegion::PlumeRegion(int32_t transparency_, const ScreenCaps& screen)
    : transparency(transparency_), rasterCaps(screen.rasterCaps), screenDepth(screen.depth) {}

RegionWindow& NoRegionWindow() {
    class NoWindow final : public RegionWindow {
      public:
        int RealizeSharedPalette() override { return 0; }
    };
    static NoWindow none;
    return none;
}

int PlumeRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (!window_) return 0;
    window = window_;
    originX = clientRect.left;
    originY = clientRect.top;
    rect = {0, 0, clientRect.right - clientRect.left, clientRect.bottom - clientRect.top};
    if (transparency) BuildBlendTable();
    // Scene units are 16.16 and a carries 14 fraction bits, so products are in
    // 2^-30 pixel: e and f put the scene origin at the surface centre.
    transform = {0x4000, 0, 0, 0x4000, int64_t{rect.right} << 29, int64_t{rect.bottom} << 29};
    if (WantsPalette()) PlumeSetPalette(PlumeGetDefaultPalette(0));
    RealizePalette();
    return 1;
}

int PlumeRegion::RealizePalette() {
    if (!WantsPalette() || !window) return 0;
    return window->RealizeSharedPalette() != 0 ? 1 : 0;
}

void PlumeRegion::BeginDraw() {
    // The frame's operations are drawn in bands at the first Present, on
    // as many threads as the profile's "Threads" asks for.
    PlumeBeginBatch();
    PlumeSelectTarget(header, bits, 2);
    PlumeSetAntialias(1);
    PlumeSetMatrix(&transform);
}

void PlumeRegion::EndDraw() {
    PlumeEndBatch();
}

void PlumeRegion::Present(const Rect* dirty) {
    PlumeFlushBatch();
    TimedPresent(
        [&] { CopyToWindow(ComputePresentGeometry(rect.right, rect.bottom, originX, originY, dirty)); });
}

void PlumeRegion::SetColour(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, double brightness,
                            int32_t transparencyArg) {
    const double b = ClampBrightness(brightness);
    const uint32_t r = static_cast<uint32_t>(c0 * b), g = static_cast<uint32_t>(c1 * b),
                   bl = static_cast<uint32_t>(c2 * b);
    const uint32_t word = r | g << 8 | bl << 16 | uint32_t{c3} << 24;
    if (transparency && transparencyArg)
        PlumeSetTransparentColour(word, static_cast<uint32_t>(transparencyArg));
    else
        PlumeSetColour(word);
}

void PlumeRegion::SetBitmapFill(const FacePicture& picture, PlumePoint p1, PlumePoint p2, PlumePoint p3,
                                PlumePoint p4, double brightness, int32_t fillMode, int32_t transparencyArg,
                                int32_t /*reserved*/) {
    const BITMAPINFOHEADER* image = picture.dib;
    if (!image) return;
    const uint32_t flags = PlumeBitmapFillFlags(static_cast<uint32_t>(fillMode),
                                                transparency ? static_cast<uint32_t>(transparencyArg) : 0);
    const double b = ClampBrightness(brightness);
    const uint32_t grey = static_cast<uint32_t>(b * 255.0);
    const uint32_t tint = grey * 0x010101;
    const uint8_t* row = BrightnessTable + static_cast<int>(b * 100.0) * 256;

    // The tiled copy gives the same pixels with the brightness in the
    // channel tables for every depth of picture.
    if (const PlumeTiledImage* tiled = picture.tiled) {
        if (perspective)
            PlumeSetPerspectiveTiledFill(tiled, flags, p1, p2, p4, p3, tint, row, row, row, nullptr, 0);
        else
            PlumeSetTiledBitmapFill(tiled, flags, p1, p2, p3, tint, row, row, row, nullptr, 0);
        return;
    }
    const RGBQUAD* table = nullptr;
    const uint8_t* channel = row;
    if (image->biBitCount <= 8) {
        uint32_t n = DibColourCount(image);
        if (n > 256) n = 256;
        const RGBQUAD* source = DibColourTable(image);
        for (uint32_t i = 0; i < n; ++i)
            ScaledColourTable[i] = {row[source[i].rgbBlue], row[source[i].rgbGreen], row[source[i].rgbRed],
                                    0};
        table = ScaledColourTable;
        channel = nullptr;
    }
    const void* pixels = DibBits(image);
    if (perspective)
        PlumeSetPerspectiveBitmapFill(image, pixels, flags, p1, p2, p4, p3, tint, table, channel, channel,
                                      channel, nullptr, 0);
    else
        PlumeSetBitmapFill(image, pixels, flags, p1, p2, p3, tint, table, channel, channel, channel, nullptr,
                           0);
}

namespace {

// The erase rectangle in scene units: +-4096 pixels about the centre; the
// clip cuts it down to the area to erase.
constexpr int32_t kEraseExtent = 268435456;

} // namespace

void PlumeRegion::EraseRect(const Rect& r) {
    PlumeRect saved;
    PlumeGetClipRect(&saved);
    const PlumeRect clip = {r.left, r.top, r.right, r.bottom};
    PlumeSetClipRect(&clip);
    PlumeSetColour(0);
    const PlumePoint corners[2] = {{-kEraseExtent, -kEraseExtent}, {kEraseExtent, kEraseExtent}};
    PlumeFillRect(corners);
    PlumeSetClipRect(&saved);
}

void PlumeRegion::ResetChangedRect() {
    PlumeResetChangedRect();
}

Rect PlumeRegion::ChangedRect() const {
    PlumeRect changed;
    PlumeGetChangedRect(&changed);
    return {changed.x0, changed.y0, changed.x1, changed.y1};
}

void PlumeRegion::FillQuad(PlumePoint p1, PlumePoint p2, PlumePoint p3, PlumePoint p4) {
    static constexpr uint8_t kVerbs[4] = {PlumeMoveTo, PlumeLineTo, PlumeLineTo, PlumeLineTo};
    const PlumePoint points[4] = {p1, p2, p3, p4};
    PlumeFillPath(points, kVerbs, 4, 0);
}
