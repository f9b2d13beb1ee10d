// PlumeWnd: a window that owns one render surface. It makes the surface when
// the window is created, remakes it when the display mode changes, realises
// its palette when the palette focus moves, and frees it with the window.
#pragma once

#include "platform/platformwindow.h"
#include "surface/plumeregion.h"

#include <cstdint>

class PlumeWnd : public PlatformWindow, public RegionWindow {
  public:
    explicit PlumeWnd(int32_t transparency);
    ~PlumeWnd() override;

    // The rectangle, in client coordinates, the surface and the view are made
    // for: the client rectangle unless a kind of window wants less.
    virtual void GetRenderRect(Rect* out) { GetClientRect(out); }

    // The preferred kind of surface, else the fallback; neither: the warning
    // "Not enough memory" (or the cause a surface recorded) and null.
    PlumeRegion* CreateRegion(int32_t transparency);
    // Remakes an existing surface with the new value; always records it.
    void SetTransparency(int32_t transparency);

    int RealizeSharedPalette() override;

    PlumeRegion* region = nullptr; // owned
    int32_t transparency;

  protected:
    int OnCreate(const CreateStruct& cs) override;
    void OnDestroy() override;
    LRESULT OnDisplayChange() override;
    LRESULT OnQueryNewPalette() override;
    void OnPaletteChanged(PlatformWindow* focusWindow) override;
    // Called after the surface has been replaced while the window lives.
    virtual void RegionReplaced() {}
    // Drops the surface and makes a new one for the current render rectangle.
    void RemakeRegion();
};
