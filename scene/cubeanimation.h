// CubeAnimation: the scene of tumbling picture cubes and a train of small
// boxes. It owns the settings (through the dialog object that loads them),
// the object list and the scene clock; windows call Render with their surface
// and view, the idle pass calls Tick.
#pragma once

#include "scene/ccanimation.h"
#include "scene/threedobject.h"

#include <cstdint>

class FaceImage; // images/
class FpsMeter;  // scene/fpsoverlay.h

class CubeAnimation : public CCAnimation {
  public:
    CubeAnimation() = default;
    ~CubeAnimation() override;

    PlatformWindow* Configure(PlatformWindow* parent) override;
    PlatformWindow* Preview(uint64_t parentHandle) override;
    // Also forgets every surface, as ForgetRegion does.
    CCAnimationView* CreateView(const Rect& windowRect) override;
    // 1 when the scene has at least one object.
    int BuildScene(PlatformWindow* parent) override;
    // Advances sceneTime by timeStep once at least tickInterval ms have passed.
    void Tick(uint32_t now) override;
    // One frame. Windows over several monitors each render the one scene
    // onto their own surface in turn; each still repaints only what changed
    // on it since its own previous frame.
    void Render(PlumeRegion* surface, CCAnimationView* view) override;
    int GetTransparency() override;
    // The next frame on every surface clears and presents all of it.
    void ForgetRegion() override {
        lastSurface = nullptr;
        objects.ForgetSurfaces();
    }
    // Opens the benchmark window on the two-cube test scene: 1, or 0.
    virtual int RunBenchmark();

    // Boxes first (they take the first random values), then the cubes spread
    // evenly around their orbit. faceImages: six entries, or null for none.
    // Each count stops at kMaxObjectsOfAKind.
    static constexpr int kMaxObjectsOfAKind = 4096;
    void CreateObjects(int boxCount, double boxSize, double boxSpeed, double boxSpacing, int cubeCount,
                       double cubeSize, double cubeSpeed, FaceImage* const* faceImages);

    CubeConfigDialog* settings = nullptr;   // owned; made by the first BuildScene
    FpsMeter* fpsMeter = nullptr;           // not owned; set: every scene shows the frame rate over it
    PlatformWindow* benchmarkWnd = nullptr; // not owned
    double sceneTime = 0.0;
    double timeStep = 0.02;
    uint32_t tickInterval = 15;
    uint32_t lastTick = 0;
    PlumeRegion* lastSurface = nullptr; // not owned
    ThreeDObjectList objects;
};
