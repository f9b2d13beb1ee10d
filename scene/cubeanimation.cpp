// The cube scene: building it from the settings, the scene clock, and the
// order of one frame.
#include "scene/cubeanimation.h"

#include "images/picturedecoder.h"
#include "images/picturefolder.h"
#include "images/videoimage.h"
#include "scene/box3d.h"
#include "scene/fpsoverlay.h"
#include "scene/imagecube.h"
#include "scene/scenerandom.h"
#include "scene/view.h"
#include "settings/cubeprofile.h"
#include "surface/plumeregion.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <random>

namespace {

// The camera of CreateView and the orbit of the cubes.
constexpr double kEyeDistance = 33.0, kViewDistance = 24.0, kViewWidth = 11.0;
// The orbit's nearest point to the eye, with room for the bobbing and tilt.
constexpr double kNearestOrbit = kEyeDistance - 8.0 - 0.5;

} // namespace

CubeAnimation::CubeAnimation(const CubeProfile* settingsProfile) : profile(settingsProfile) {}

CubeAnimation::~CubeAnimation() {
    objects.DeleteAll();
}

CCAnimationView* CubeAnimation::CreateView(const Rect& windowRect, int scene) {
    // A new window, whose surface may sit where a freed one was: nothing kept
    // for that address may be taken for what the new surface shows.
    ForgetRegion();
    // The eye 33 units in front of the origin; at depth 24 a span of 11
    // world units fills the surface width.
    NoteSurfaceWidth(windowRect.right - windowRect.left);
    auto* view = new (std::nothrow) CC3DView(windowRect, Vector4(0, 0, -kEyeDistance, 1), Vector4(0, 0, 0, 1),
                                             Vector4(0, 1, 0, 0), kViewDistance, kViewWidth);
    if (view) view->timeOffset = SceneOffset(scene);
    return view;
}

double CubeAnimation::SceneOffset(int scene) {
    if (scene <= 0 || (profile && profile->settings.sameOnAllMonitors)) return 0.0;
    // Drawn apart from SceneRandom, whose sequence the main scene's objects
    // take: a monitor's own draw leaves the main view's frames as they were.
    static std::mt19937_64 draw{std::random_device{}()};
    while (sceneOffsets.size() < size_t(scene)) {
        // Somewhere in the next twenty turns of the cubes' orbit (6 local
        // time units a turn), at least a quarter of one from the main view.
        std::uniform_real_distribution<double> ahead(1.5, 120.0);
        sceneOffsets.push_back(ahead(draw));
    }
    return sceneOffsets[size_t(scene) - 1];
}

void CubeAnimation::NoteSurfaceWidth(int32_t width) {
    if (width <= widestSurface) return;
    widestSurface = width;
    if (pictureFolder) pictureFolder->SetMaxSide(PictureSide());
}

int32_t CubeAnimation::FacePixelsAtMost(double cubeSize, int32_t surfaceWidth) {
    // The nearest corner of a cube at the orbit's nearest point sets the scale.
    const double depth = std::fmax(1.0, kNearestOrbit - cubeSize * std::sqrt(3.0) / 2.0);
    const double pixels = cubeSize * kViewDistance * surfaceWidth / (kViewWidth * depth);
    return static_cast<int32_t>(std::clamp(std::ceil(pixels), 1.0, double(MaxPictureSide)));
}

int32_t CubeAnimation::PictureSide() const {
    const int32_t face = FacePixelsAtMost(pictureCubeSize, widestSurface > 0 ? widestSurface : kAssumedWidth);
    // Cropped, the short side spans the face: the long one may be twice that.
    return std::min(pictures.fit ? 2 * face : face, MaxPictureSide);
}

void CubeAnimation::PreparePictures(const CubeSettings& s) {
    pictures.smooth = s.smooth;
    pictures.fit = s.fit;
    pictures.shownMs = 1000u * static_cast<uint32_t>(kPictureTimeRange.Clamp(s.pictureTime));
    for (int k = 0; k < 6; ++k)
        pictures.fixed[k] = !s.imageName[k].empty();
    if (s.folder.empty()) {
        pictures.folder = nullptr;
        pictureFolder.reset();
        return;
    }
    pictureCubeSize = s.cubeSize;
    PictureFolderOptions options;
    options.folder = s.folder;
    options.maxSide = PictureSide();
    options.levels = s.smooth != 0;
    options.video = s.allowVideo != 0 && IsVideoAvailable();
    options.captions = s.captions;
    options.fit = s.fit;
    const PictureFolderOptions* now = pictureFolder ? &pictureFolder->Options() : nullptr;
    // Captions are drawn into the pictures: a change opens them again.
    if (!now || now->folder != options.folder || now->levels != options.levels ||
        now->video != options.video || now->captions != options.captions ||
        (options.captions != 0 && now->fit != options.fit)) {
        pictures.folder = nullptr;
        pictureFolder.reset(); // the cubes holding its pictures are gone already
        pictureFolder = std::make_unique<PictureFolder>(options);
    } else {
        pictureFolder->SetMaxSide(options.maxSide);
    }
    pictures.folder = pictureFolder.get();
}

int CubeAnimation::PictureSetFor(const PlumeRegion* surface) {
    ++framesDrawn;
    int set = -1, oldest = 0;
    for (int i = 0; i < ImageCube::kPictureSets && set < 0; ++i) {
        if (pictureSurfaces[i] == surface) set = i;
        if (pictureSetDrawn[i] < pictureSetDrawn[oldest]) oldest = i;
    }
    if (set < 0) {
        // A new surface (a window made since, or a freed one's address
        // again): the set drawn longest ago, or never, its pictures given back.
        set = oldest;
        pictureSurfaces[set] = surface;
        for (ThreeDObject* object = objects.head; object; object = object->next)
            if (auto* cube = dynamic_cast<ImageCube*>(object)) cube->ReleasePictureSet(set);
    }
    pictureSetDrawn[set] = framesDrawn;
    return set;
}

int CubeAnimation::BuildScene() {
    if (!objects.IsEmpty()) objects.DeleteAll();
    if (benchmarkScene) {
        CreateObjects(0, 0.0, 0.0, 0.0, 2, 1.5, 1.0, nullptr);
    } else {
        static const CubeSettings kDefaults;
        const CubeSettings& s = profile ? profile->settings : kDefaults;
        PreparePictures(s);
        CreateObjects(s.boxNumber, s.boxSize, s.boxSpeed, s.boxSpacing, s.cubeNumber, s.cubeSize, s.cubeSpeed,
                      s.faceImage, &pictures);
    }
    if (fpsMeter) objects.AddHead(new (std::nothrow) FpsOverlay(fpsMeter));
    ForgetRegion(); // the next frame on every surface clears it
    return objects.IsEmpty() ? 0 : 1;
}

void CubeAnimation::CreateObjects(int boxCount, double boxSize, double boxSpeed, double boxSpacing,
                                  int cubeCount, double cubeSize, double cubeSpeed,
                                  FaceImage* const* faceImages, const CubePictures* cubePictures) {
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
        objects.AddHead(new (std::nothrow) ImageCube(cubeSize, cubeSpeed, phase, faceImages, cubePictures));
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
    objects.AnimateAll(sceneTime + camera->timeOffset, camera->viewMatrix, camera->projection);
    surface->SetPerspective(1);
    if (surface != lastSurface) objects.SwitchSurface(lastSurface, surface);
    // Each surface (monitor) shows its own folder pictures.
    const int set = PictureSetFor(surface);
    for (ThreeDObject* object = objects.head; object; object = object->next)
        if (auto* cube = dynamic_cast<ImageCube*>(object)) cube->SelectPictureSet(set);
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
