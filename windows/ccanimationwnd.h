// CCAnimationWnd: a PlumeWnd showing an animation through its own view. The
// idle pass repaints it (it joins the redraw list at creation); every paint
// renders the current frame into the surface, which presents what changed.
// A left click becomes "CCAnimationWndClick" for the parent.
#pragma once

#include "base/redrawlist.h"
#include "windows/plumewnd.h"

#include <cstdint>

class CCAnimation;
class CCAnimationView;

class CCAnimationWnd : public PlumeWnd, public RedrawTarget {
  public:
    CCAnimationWnd(CCAnimation* animation, int32_t transparency, int32_t autoDelete);
    ~CCAnimationWnd() override;

    // A child filling parentHandle's inside (or rect, when given); parent 0:
    // an ordinary top-level window covering the screen. The handle may name
    // one of our windows or a window of another program. On failure an
    // auto-deleting object is gone.
    bool Create(uint64_t parentHandle, const Rect* rect);
    // The preview mode's window: an auto-deleting animation window filling
    // parentHandle's inside, or null when it could not be made. It is
    // repainted every redrawInterval ms at most.
    static CCAnimationWnd* OpenPreview(CCAnimation* animation, int32_t transparency, uint64_t parentHandle,
                                       uint32_t redrawInterval = 15);

    void RedrawNow() override { PlatformWindow::RedrawNow(); }

    CCAnimation* animation;          // not owned
    CCAnimationView* view = nullptr; // owned
    int32_t buttonDown = 0;
    int32_t autoDelete;
    Rect windowRect;
    int32_t frameCount = 0;
    uint32_t redrawInterval = 15; // ms, as the window joins the redraw list

  protected:
    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(const CreateStruct& cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnSize(int32_t width, int32_t height) override;
    void OnLButtonDown(WindowPoint at) override;
    void OnLButtonUp(WindowPoint at) override;
    void OnPaletteChanged(PlatformWindow* focusWindow) override;
    void PostNcDestroy() override;
    void RegionReplaced() override;
};
