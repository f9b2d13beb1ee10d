// The surface side of every animation window.
#include "windows/plumewnd.h"

#include "base/messages.h"
#include "platform/ximage.h"
#include "resources/strings.h"
#include "settings/profile.h"
#include "settings/screencaps.h"
#include "windows/screenregions.h"

PlumeWnd::PlumeWnd(int32_t transparency_) : transparency(transparency_) {}

PlumeWnd::~PlumeWnd() {
    delete region;
    region = nullptr;
}

PlumeRegion* PlumeWnd::CreateRegion(int32_t transparency_) {
    Rect rect;
    GetRenderRect(&rect);
    // What the surfaces need to know of the screen and the profile.
    const ScreenCaps screen = GetScreenCaps();
    const bool useDeep = GetProfileInt("General", "Win31UseDeep", 0) == 1;
    PlumeRegion* r = new CreateDIBSectRegion(transparency_, screen);
    if (r->Create(this, rect)) return r;
    delete r;
    // No memory to share with an X server: true colour through the window's
    // backing store, on deep screens.
    r = new BackingStoreRegion(transparency_, screen);
    if (r->Create(this, rect)) return r;
    delete r;
    r = new SetDIBitsRegion(transparency_, screen, useDeep);
    if (r->Create(this, rect)) return r;
    delete r;
    ShowMessage(IDS_NO_MEMORY);
    return nullptr;
}

void PlumeWnd::RemakeRegion() {
    delete region;
    region = nullptr;
    region = CreateRegion(transparency);
    RegionReplaced();
}

void PlumeWnd::SetTransparency(int32_t transparency_) {
    transparency = transparency_;
    if (region) RemakeRegion();
}

int PlumeWnd::RealizeSharedPalette() {
    if (!x11::ScreenHasColourMap() || !HasWindow()) return 0;
    uint8_t rgb[256][3];
    SharedPaletteColours(rgb);
    return x11::RealizeColours(static_cast<uint32_t>(GetHandle()), rgb);
}

int PlumeWnd::OnCreate(const CreateStruct& cs) {
    if (PlatformWindow::OnCreate(cs) == -1) return -1;
    region = CreateRegion(transparency);
    return region ? 0 : -1;
}

void PlumeWnd::OnDestroy() {
    delete region;
    region = nullptr;
    PlatformWindow::OnDestroy();
}

LRESULT PlumeWnd::OnDisplayChange() {
    RemakeRegion();
    return 0;
}

LRESULT PlumeWnd::OnQueryNewPalette() {
    return region ? region->RealizePalette() : 0;
}

void PlumeWnd::OnPaletteChanged(PlatformWindow* focusWindow) {
    if (focusWindow != this && region) region->RealizePalette();
}
