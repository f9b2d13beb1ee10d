// The animation as the host that runs a mode sees it, in the way of
// xscreensaver's hack table: build the scene, make a view for a surface,
// tick the clock, render a frame onto a surface, forget what was drawn. The
// host owns the windows and their surfaces; the scene opens none.
#pragma once

#include <cstdint>

class PlumeRegion;     // surface/
class CCAnimationView; // scene/
struct Rect;           // base/

class CCAnimation {
  public:
    virtual ~CCAnimation() = default;

    // 1 when the scene has at least one object.
    virtual int BuildScene() = 0;
    // scene: which of the animation's scenes the view shows; 0 the one every
    // single window shows, 1 and up those of further monitors, each of its
    // own where the animation gives them one.
    virtual CCAnimationView* CreateView(const Rect& windowRect, int scene) = 0;
    CCAnimationView* CreateView(const Rect& windowRect) { return CreateView(windowRect, 0); }
    virtual void Tick(uint32_t now) = 0;
    virtual void Render(PlumeRegion* surface, CCAnimationView* view) = 0;
    virtual void ForgetRegion() = 0;
};
