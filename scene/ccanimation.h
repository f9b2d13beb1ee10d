// The animation as the rest of the program sees it: the application makes one
// at start-up, the windows ask it for a view and call it to render, the idle
// pass advances its clock, the dialog and the benchmark ask it to rebuild.
// Windows are the desktop layer's (PlatformWindow, opaque here); the scene
// opens them through the AnimationHost the application installs.
#pragma once

#include <cstdint>

class PlatformWindow;  // platform/: our stand-in for the Windows window object
class PlumeRegion;     // surface/
class CCAnimationView; // scene/
struct Rect;           // scene/

class CCAnimation {
  public:
    virtual ~CCAnimation() = default;

    // Each returns the window that becomes the main window, or null.
    virtual PlatformWindow* Configure(PlatformWindow* parent) = 0;
    virtual PlatformWindow* RunSaver(int mouseTolerance);
    virtual PlatformWindow* Preview(uint64_t parentHandle) = 0;

    virtual CCAnimationView* CreateView(const Rect& windowRect) = 0;
    virtual int BuildScene(PlatformWindow* parent) = 0;
    virtual void Tick(uint32_t now) = 0;
    virtual void Render(PlumeRegion* surface, CCAnimationView* view) = 0;
    virtual int GetTransparency() = 0;
    virtual void ForgetRegion() = 0;
};

class CubeAnimation;    // scene/
class CubeConfigDialog; // config/ (its plain logic part)

// The desktop side of the animation's window operations. The application
// installs one (windows/ and config/ implement it); without a host no mode
// can open a window and each of these answers null.
class AnimationHost {
  public:
    virtual ~AnimationHost() = default;
    // A full-screen saver window owned by the foreground window.
    virtual PlatformWindow* CreateSaverWindow(CCAnimation* animation, int transparency,
                                              int mouseTolerance) = 0;
    // An animation window filling the client area of a foreign window.
    virtual PlatformWindow* CreatePreviewWindow(CCAnimation* animation, int transparency,
                                                uint64_t parentHandle) = 0;
    // The modeless configuration dialog, shown and enabled.
    virtual PlatformWindow* CreateConfigDialog(CubeConfigDialog* dialog, PlatformWindow* parent) = 0;
    // The benchmark window, reporting to the dialog; shown.
    virtual PlatformWindow* CreateBenchmarkWindow(CubeAnimation* animation, CubeConfigDialog* notify) = 0;
};

void SetAnimationHost(AnimationHost* host);
AnimationHost* GetAnimationHost();
