// CubeAnimation: the scene of tumbling picture cubes and a train of small
// boxes. It owns the settings (through the dialog object that loads them),
// the object list and the scene clock; windows call Render with their surface
// and view, the idle pass calls Tick.
#pragma once

#include "scene/ccanimation.h"
#include "scene/imagecube.h"
#include "scene/threedobject.h"

#include <cstdint>
#include <memory>

class FaceImage;     // images/
class PictureFolder; // images/
struct CubeSettings; // settings/

class CubeAnimation : public CCAnimation {
  public:
    CubeAnimation();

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
    // (every view made); before any, for this width.
    static constexpr int32_t kAssumedWidth = 1920;

    ~CubeAnimation() override;
    CubeAnimation(const CubeAnimation&) = delete;
    CubeAnimation& operator=(const CubeAnimation&) = delete;

    CubeConfigDialog* settings = nullptr;   // owned; made by the first BuildScene
    PlatformWindow* benchmarkWnd = nullptr; // not owned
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
    ThreeDObjectList objects;

  private:
    int PictureSetFor(const PlumeRegion* surface);
    int32_t PictureSide() const;
};
