// GSSaverWnd: the full-screen saver. A topmost pop-up over the whole screen
// with an invisible pointer; it shows the animation until a key, a mouse
// button, mouse travel beyond the tolerance or loss of activation, then
// closes itself (every close is posted, so it takes effect after the paint
// under way). On its way out it may tell its owner the frame rate.
//
// The window made by CreateFullScreen covers the primary monitor and leads:
// it puts a companion over every other monitor, each with its own surface
// and view of the one animation, follows monitors that come, go or move, and
// takes every companion with it when it closes. Input on a companion closes
// the leader; only the leader reports and re-activates its owner.
#pragma once

#include "windows/ccanimationwnd.h"

#include <cstdint>
#include <vector>

class GSSaverWnd : public CCAnimationWnd {
  public:
    // Deletes itself once its window is gone.
    GSSaverWnd(CCAnimation* animation, int32_t transparency, int32_t mouseTolerance);

    // The window over the screen, owned by `owner` (a native handle; only one
    // of our own windows can be told anything), and its companions. False
    // when it could not be made: the object is gone then.
    bool CreateFullScreen(uint64_t owner);
    // A saver owned by the window in front (the saver mode, the dialog's test
    // run), or null when it could not be made.
    static GSSaverWnd* Open(CCAnimation* animation, int32_t transparency, int32_t mouseTolerance);

    // The windows over the other monitors, in no particular order.
    const std::vector<GSSaverWnd*>& Companions() const { return companions; }

    uint32_t startTick = 0;
    int32_t mouseTolerance;
    int32_t haveStartPos = 0;
    int32_t reportSpeed;
    WindowPoint startPos;

  protected:
    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(const CreateStruct& cs) override;
    void OnDestroy() override;

  private:
    // scene: the monitor's place among the others (1 and up), the scene it shows.
    GSSaverWnd(GSSaverWnd* leader, const Rect& screen, int32_t scene);
    bool CreateOnScreen(const Rect& screen, uint32_t exStyle, PlatformWindow* owner);
    // Every close of the group goes to the leader.
    void CloseSaver();
    // One companion per monitor but the primary, the leader on the primary.
    void FollowScreens();

    GSSaverWnd* leader = nullptr; // set for a companion while its leader lives
    bool isCompanion = false;
    Rect screenRect; // the monitor covered, in screen coordinates
    std::vector<GSSaverWnd*> companions;
};
