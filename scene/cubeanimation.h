// CubeAnimation: the scene of tumbling picture cubes and a train of small
// boxes. It reads the settings of whoever runs the mode and owns the object
// list and the scene clock; windows call Render with their surface and view,
// the idle pass calls Tick.
#pragma once

#include "scene/ccanimation.h"
#include "scene/imagecube.h"
#include "scene/threedobject.h"

#include <cstdint>
#include <memory>
#include <vector>

class CubeProfile;   // settings/
struct CubeSettings; // settings/
class FaceImage;     // images/
class FpsMeter;      // scene/fpsoverlay.h
class PictureFolder; // images/

class CubeAnimation : public CCAnimation {
  public:
    // profile: the settings the scene is built from, read at every build
    // (null: the defaults); not owned.
    explicit CubeAnimation(const CubeProfile* profile = nullptr);
    ~CubeAnimation() override;

    // Also forgets every surface, as ForgetRegion does. Scenes above 0
    // (further monitors) are the scene at a time of their own, drawn at
    // random once per scene and run, unless "General" "SameOnAllMonitors"
    // mirrors the main one.
    using CCAnimation::CreateView;
    CCAnimationView* CreateView(const Rect& windowRect, int scene) override;
    // How far ahead of the main view scene k runs (0 for k = 0).
    double SceneOffset(int scene);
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
                       double cubeSize, double cubeSpeed, FaceImage* const* faceImages,
                       const CubePictures* cubePictures = nullptr);

    // Smooth, Fit and the picture folder from the settings: the folder is
    // opened when it is set (kept when nothing it depends on changed), closed
    // when it is not.
    void PreparePictures(const CubeSettings& settings);
    // The texels a picture needs on its long side so that a face of a cube
    // of cubeSize never shows it enlarged on a surface surfaceWidth wide.
    static int32_t FacePixelsAtMost(double cubeSize, int32_t surfaceWidth);
    // The folder's pictures are kept for the widest surface seen so far
    // (every view made, and what the host says it will show); before any,
    // for this width.
    static constexpr int32_t kAssumedWidth = 1920;
    void NoteSurfaceWidth(int32_t width);

    CubeAnimation(const CubeAnimation&) = delete;
    CubeAnimation& operator=(const CubeAnimation&) = delete;

    const CubeProfile* profile; // not owned
    bool benchmarkScene = false;
    FpsMeter* fpsMeter = nullptr; // not owned; set: every scene shows the frame rate over it
    double sceneTime = 0.0;
    double timeStep = 0.02;
    uint32_t tickInterval = 15;
    uint32_t lastTick = 0;
    PlumeRegion* lastSurface = nullptr; // not owned
    CubePictures pictures;
    // Declared before the objects: the cubes give their pictures back first.
    std::unique_ptr<PictureFolder> pictureFolder;
    double pictureCubeSize = 0.0;
    int32_t widestSurface = 0;
    // The surfaces drawn lately, each with its own set of folder pictures,
    // and the frame each was last drawn at (a new surface takes the set of
    // the one drawn longest ago when all are taken).
    const PlumeRegion* pictureSurfaces[ImageCube::kPictureSets] = {};
    uint64_t pictureSetDrawn[ImageCube::kPictureSets] = {};
    uint64_t framesDrawn = 0;
    std::vector<double> sceneOffsets; // of scenes 1, 2, ...
    ThreeDObjectList objects;

  private:
    int PictureSetFor(const PlumeRegion* surface);
    int32_t PictureSide() const;
};
