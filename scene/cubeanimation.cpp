// The cube scene: building it from the settings, the scene clock, and the
// order of one frame.
#include "scene/cubeanimation.h"

#include "scene/box3d.h"
#include "scene/fpsoverlay.h"
#include "scene/imagecube.h"
#include "scene/scenerandom.h"
#include "scene/view.h"
#include "settings/cubeprofile.h"
#include "surface/plumeregion.h"

#include <algorithm>
#include <new>

CubeAnimation::~CubeAnimation() {
    objects.DeleteAll();
}

CCAnimationView* CubeAnimation::CreateView(const Rect& windowRect) {
    // A new window, whose surface may sit where a freed one was: nothing kept
    // for that address may be taken for what the new surface shows.
    ForgetRegion();
    // The eye 33 units in front of the origin; at depth 24 a span of 11
    // world units fills the surface width.
    return new (std::nothrow)
        CC3DView(windowRect, Vector4(0, 0, -33, 1), Vector4(0, 0, 0, 1), Vector4(0, 1, 0, 0), 24.0, 11.0);
}

int CubeAnimation::BuildScene() {
    if (!objects.IsEmpty()) objects.DeleteAll();
    if (benchmarkScene) {
        CreateObjects(0, 0.0, 0.0, 0.0, 2, 1.5, 1.0, nullptr);
    } else {
        static const CubeSettings kDefaults;
        const CubeSettings& s = profile ? profile->settings : kDefaults;
        CreateObjects(s.boxNumber, s.boxSize, s.boxSpeed, s.boxSpacing, s.cubeNumber, s.cubeSize, s.cubeSpeed,
                      s.faceImage);
    }
    if (fpsMeter) objects.AddHead(new (std::nothrow) FpsOverlay(fpsMeter));
    ForgetRegion(); // the next frame on every surface clears it
    return objects.IsEmpty() ? 0 : 1;
}

void CubeAnimation::CreateObjects(int boxCount, double boxSize, double boxSpeed, double boxSpacing,
                                  int cubeCount, double cubeSize, double cubeSpeed,
                                  FaceImage* const* faceImages) {
    // Counts come from the profile as stored. The dialog keeps them to 16 cubes
    // and 256 boxes; a hand-edited profile asking for millions would only
    // exhaust memory, so far beyond any real scene the count stops.
    boxCount = std::min(boxCount, kMaxObjectsOfAKind);
    cubeCount = std::min(cubeCount, kMaxObjectsOfAKind);
    double p = 0.0;
    for (int i = 0; i < boxCount; ++i) {
        // Each dimension 4/16 to 15/16 of the box size.
        const int r1 = SceneRandom(), r2 = SceneRandom(), r3 = SceneRandom();
        objects.AddHead(new (std::nothrow)
                            Box3d((r1 % 12 + 4) * boxSize * 0.0625, (r2 % 12 + 4) * boxSize * 0.0625,
                                  (r3 % 12 + 4) * boxSize * 0.0625, boxSpeed, p));
        p += boxSpacing;
    }
    if (cubeCount == 0) cubeCount = 1;
    if (cubeCount < 0) return;
    // 6.0 is one turn of a cube's orbit in local time: the cubes start evenly spread.
    const double step = 6.0 / cubeCount;
    double phase = 0.0;
    for (int j = 0; j < cubeCount; ++j) {
        objects.AddHead(new (std::nothrow) ImageCube(cubeSize, cubeSpeed, phase, faceImages));
        phase += step;
    }
}

void CubeAnimation::Tick(uint32_t now) {
    if (!objects.IsEmpty() && now - lastTick >= tickInterval) {
        lastTick = now;
        sceneTime += timeStep;
    }
}

void CubeAnimation::Render(PlumeRegion* surface, CCAnimationView* view) {
    auto* camera = dynamic_cast<CC3DView*>(view);
    if (!surface || !camera) return;
    objects.AnimateAll(sceneTime, camera->viewMatrix, camera->projection);
    surface->SetPerspective(1);
    if (surface != lastSurface) objects.SwitchSurface(lastSurface, surface);
    objects.EraseAll(surface);
    objects.DrawAll(surface);
    lastSurface = surface;
}

int CubeAnimation::GetTransparency() const {
    return profile ? profile->settings.transparency : 0;
}

int CubeAnimation::StartBenchmarkScene() {
    benchmarkScene = true;
    sceneTime = 0.0;
    return BuildScene();
}
