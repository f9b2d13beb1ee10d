// CubeAnimation: the scene of tumbling picture cubes and a train of small
// boxes. It reads the settings of whoever runs the mode and owns the object
// list and the scene clock; windows call Render with their surface and view,
// the idle pass calls Tick.
#pragma once

#include "scene/ccanimation.h"
#include "scene/threedobject.h"

#include <cstdint>

class CubeProfile; // settings/
class FaceImage;   // images/
class FpsMeter;    // scene/fpsoverlay.h

class CubeAnimation : public CCAnimation {
  public:
    // profile: the settings the scene is built from, read at every build
    // (null: the defaults); not owned.
    explicit CubeAnimation(const CubeProfile* profile = nullptr) : profile(profile) {}
    ~CubeAnimation() override;

    // Also forgets every surface, as ForgetRegion does.
    CCAnimationView* CreateView(const Rect& windowRect) override;
    // The settings' scene, or the speed test's while it is selected: 1 when
    // the scene has at least one object.
    int BuildScene() override;
    // Advances sceneTime by timeStep once at least tickInterval ms have passed.
    void Tick(uint32_t now) override;
    // One frame. Windows over several monitors each render the one scene
    // onto their own surface in turn; each still repaints only what changed
    // on it since its own previous frame.
    void Render(PlumeRegion* surface, CCAnimationView* view) override;
    // The settings' transparency (0 without settings).
    int GetTransparency() const;
    // The next frame on every surface clears and presents all of it.
    void ForgetRegion() override {
        lastSurface = nullptr;
        objects.ForgetSurfaces();
    }
    // Later builds make the speed test's two logo cubes (true) or the
    // settings' scene again (false).
    void SelectBenchmarkScene(bool benchmark) { benchmarkScene = benchmark; }
    // The speed test's scene built afresh, its clock back at 0: 1, or 0.
    int StartBenchmarkScene();

    // Boxes first (they take the first random values), then the cubes spread
    // evenly around their orbit. faceImages: six entries, or null for none.
    // Each count stops at kMaxObjectsOfAKind.
    static constexpr int kMaxObjectsOfAKind = 4096;
    void CreateObjects(int boxCount, double boxSize, double boxSpeed, double boxSpacing, int cubeCount,
                       double cubeSize, double cubeSpeed, FaceImage* const* faceImages);

    const CubeProfile* profile; // not owned
    bool benchmarkScene = false;
    FpsMeter* fpsMeter = nullptr; // not owned; set: every scene shows the frame rate over it
    double sceneTime = 0.0;
    double timeStep = 0.02;
    uint32_t tickInterval = 15;
    uint32_t lastTick = 0;
    PlumeRegion* lastSurface = nullptr; // not owned
    ThreeDObjectList objects;
};
