// The on-screen surfaces: where the pixels live and how a presented
// rectangle reaches the window.
#include "windows/screenregions.h"

#include "base/messages.h"
#include "platform/platformwindow.h"
#include "resources/strings.h"
#include "settings/screencaps.h"
#include "surface/dib.h"
#include "surface/renderglobals.h"

#include <algorithm>

void SharedPaletteColours(uint8_t (*rgb)[3]) {
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = SharedPalette.palPalEntry[i];
        rgb[i][0] = e.peRed;
        rgb[i][1] = e.peGreen;
        rgb[i][2] = e.peBlue;
    }
}

ScreenRegion::~ScreenRegion() {
    FreeSurfaceDib(header);
}

bool ScreenRegion::BindWindow() {
    target = dynamic_cast<PlatformWindow*>(window);
    return target != nullptr;
}

void ScreenRegion::PreparePalette() {
    if (Depth() != 8 || x11::ScreenHasColourMap()) return;
    uint8_t rgb[256][3];
    SharedPaletteColours(rgb);
    palette = std::make_unique<x11::PaletteMap>();
    x11::BuildPaletteMap(rgb, palette.get());
}

x11::SurfacePixels ScreenRegion::Pixels() const {
    x11::SurfacePixels p;
    p.bits = static_cast<const uint8_t*>(bits);
    p.stride = static_cast<int32_t>(stride);
    p.width = rect.right;
    p.height = rect.bottom;
    p.depth = Depth();
    p.palette = palette.get();
    p.shared = sharedPixels;
    return p;
}

bool ScreenRegion::ClipToSurface(const PresentGeometry& g, x11::SurfaceCopy* out) const {
    if (!target || !header || !bits) return false;
    const int32_t w = std::min(g.width, rect.right - g.sourceX);
    const int32_t h = std::min(g.height, rect.bottom - g.sourceRow);
    if (w <= 0 || h <= 0) return false;
    *out = {g.sourceX, g.sourceRow, w, h, g.destX, g.destY};
    return true;
}

void ScreenRegion::CopyToWindow(const PresentGeometry& g) {
    x11::SurfaceCopy c;
    if (!ClipToSurface(g, &c)) return;
    presentedPixels += static_cast<uint64_t>(c.w) * static_cast<uint64_t>(c.h);
    if (NativeWindow* native = target->Native())
        native->PutRect(Pixels(), g.sourceX, g.sourceRow, g.width, g.height, g.destX, g.destY);
}

CreateDIBSectRegion::CreateDIBSectRegion(int32_t transparency_, const ScreenCaps& screen)
    : ScreenRegion(transparency_, screen) {
    // Palettised pixels cannot blend.
    if (screenDepth <= 8) transparency = 0;
}

CreateDIBSectRegion::~CreateDIBSectRegion() {
    // The server lets go of the memory before it is unmapped.
    sharedPixels = nullptr;
    section.reset();
}

int CreateDIBSectRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (!PlumeRegion::Create(window_, clientRect)) return 0;
    if (!BindWindow()) return 0;
    int32_t depth;
    switch (screenDepth) {
    case 4:
    case 8:
        depth = 8;
        break;
    case 15:
    case 16:
    case 24:
    case 32:
        depth = 32;
        break;
    default:
        return 0;
    }
    const int32_t width = rect.right, height = rect.bottom;
    header = NewSurfaceDib(depth, 0, 0); // the header and colour table only
    if (!header) return 0;
    header->biWidth = width;
    header->biHeight = height;
    if (depth == 8) SetIndexForm(header);
    stride = SurfaceStride(depth, width);
    if (header->biSizeImage == 0) header->biSizeImage = stride * static_cast<uint32_t>(height);
    // One spare row above the picture, as the renderer's surfaces have.
    section = x11::SharedMemory::Create(static_cast<size_t>(stride) * (static_cast<size_t>(height) + 1));
    if (!section) return 0;
    bits = section->Data();
    sharedPixels = section.get();
    PreparePalette();
    return 1;
}

BackingStoreRegion::BackingStoreRegion(int32_t transparency_, const ScreenCaps& screen)
    : ScreenRegion(transparency_, screen) {}

BackingStoreRegion::~BackingStoreRegion() = default;

int BackingStoreRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (screenDepth <= 8) return 0; // palettised screens take indices
    if (!PlumeRegion::Create(window_, clientRect)) return 0;
    if (!BindWindow() || !Target()->Native() || !Target()->Native()->HasBackingStore()) return 0;
    header = NewSurfaceDib(32, rect.right, rect.bottom);
    if (!header) return 0;
    bits = DibBits(header);
    stride = SurfaceStride(32, rect.right);
    return 1;
}

void BackingStoreRegion::BeginDraw() {
    ScreenRegion::BeginDraw();
    pending.clear();
    drawing = true;
}

void BackingStoreRegion::EndDraw() {
    // The frame's batch ends first (what no Present drew is drawn now, and
    // the automatic bands learn its work); the rectangles are shown after.
    ScreenRegion::EndDraw();
    drawing = false;
    TimedPresent([this] { Flush(); });
}

void BackingStoreRegion::CopyToWindow(const PresentGeometry& g) {
    x11::SurfaceCopy c;
    if (!ClipToSurface(g, &c)) return;
    presentedPixels += static_cast<uint64_t>(c.w) * static_cast<uint64_t>(c.h);
    pending.push_back(c);
    if (!drawing) Flush();
}

void BackingStoreRegion::Flush() {
    if (pending.empty()) return;
    if (NativeWindow* native = Target() ? Target()->Native() : nullptr)
        native->StoreRects(Pixels(), pending.data(), pending.size());
    pending.clear();
}

SetDIBitsRegion::SetDIBitsRegion(int32_t transparency_, const ScreenCaps& screen, bool useDeep)
    : ScreenRegion(transparency_, screen) {
    if (!useDeep) force8Bit = 1;
}

SetDIBitsRegion::~SetDIBitsRegion() = default;

int SetDIBitsRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (!(rasterCaps & RC_DIBTODEV)) {
        SetPendingMessage(IDS_NO_DIBTODEV);
        return 0;
    }
    if (!PlumeRegion::Create(window_, clientRect)) return 0;
    BindWindow();
    const int32_t depth = (screenDepth > 8 && !force8Bit) ? 32 : 8;
    header = NewSurfaceDib(depth, rect.right, rect.bottom);
    if (!header) return 0;
    bits = DibBits(header);
    SetIndexForm(header);
    stride = SurfaceStride(depth, rect.right);
    PreparePalette();
    return 1;
}
