// GSSaverWnd: the full-screen saver. A topmost pop-up over the whole screen
// with an invisible pointer; it shows the animation until a key, a mouse
// button, mouse travel beyond the tolerance or loss of activation, then
// closes itself (every close is posted, so it takes effect after the paint
// under way). On its way out it may tell its owner the frame rate.
#pragma once

#include "windows/ccanimationwnd.h"

#include <cstdint>

class GSSaverWnd : public CCAnimationWnd {
  public:
    // Deletes itself once its window is gone.
    GSSaverWnd(CCAnimation* animation, int32_t transparency, int32_t mouseTolerance);

    // The window over the whole screen, owned by `owner` (a native handle;
    // only one of our own windows can be told anything). False when it could
    // not be made: the object is gone then.
    bool CreateFullScreen(uint64_t owner);

    uint32_t startTick = 0;
    int32_t mouseTolerance;
    int32_t haveStartPos = 0;
    int32_t reportSpeed;
    WindowPoint startPos;

  protected:
    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(const CreateStruct& cs) override;
    void OnDestroy() override;
};
