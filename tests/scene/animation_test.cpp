// Building the scene from the settings, the clock, the objects' fixed
// geometry, letterboxing and shading. Nothing here draws.
#include "scene/box3d.h"
#include "scene/cubeanimation.h"
#include "scene/frameclock.h"
#include "scene/imagecube.h"
#include "scene/scenerandom.h"
#include "scene/solid.h"
#include "settings/cubeprofile.h"
#include "settings/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<ThreeDObject*> Objects(const CubeAnimation& a) {
    std::vector<ThreeDObject*> v;
    for (ThreeDObject* o = a.objects.head; o; o = o->next)
        v.push_back(o);
    return v;
}

int CountOf(const CubeAnimation& a, bool cubes) {
    int n = 0;
    for (ThreeDObject* o : Objects(a))
        n += (dynamic_cast<ImageCube*>(o) != nullptr) == cubes;
    return n;
}

// A profile of the given text in a fresh temporary folder (a profile is
// never read from a folder that others may write to, as /tmp is).
class ProfileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneRandomState = 1;
        folder = std::filesystem::temp_directory_path() /
                 ("pavo_scene_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = folder / "pavocube.INI";
        SetProfilePath(path.string());
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        SceneRandomState = 1;
    }
    void Write(const std::string& text) { std::ofstream(path) << text; }
    std::filesystem::path folder, path;
};

using AnimationTest = ProfileFixture;

TEST_F(AnimationTest, FirstBoxOfAFreshProgram) {
    CubeProfile p;
    p.Load();
    CubeAnimation a(&p);
    ASSERT_EQ(a.BuildScene(), 1); // no profile: defaults
    // Boxes are made first, each pushed in front: the first box is the tail.
    auto* box = dynamic_cast<Box3d*>(a.objects.tail);
    ASSERT_NE(box, nullptr);
    EXPECT_DOUBLE_EQ(box->vertices[7].x * 2, 0.16875);
    EXPECT_DOUBLE_EQ(box->vertices[7].y * 2, 0.28125);
    EXPECT_DOUBLE_EQ(box->vertices[7].z * 2, 0.2625);
    EXPECT_EQ(box->phase, 0.0);
    EXPECT_EQ(CountOf(a, true), 1); // Cube/Number 0 still makes one cube
    EXPECT_EQ(CountOf(a, false), 6);
    EXPECT_EQ(a.GetTransparency(), 0);
}

TEST_F(AnimationTest, CountsFromTheProfile) {
    struct Case {
        const char* profile;
        int cubes, boxes, built;
    };
    const Case cases[] = {
        {"[Cube]\nNumber=0\n[Box]\nNumber=6\n", 1, 6, 1},
        {"[Cube]\nNumber=-1\n[Box]\nNumber=0\n", 0, 0, 0},
        {"[Cube]\nNumber=3\n[Box]\nNumber=-4\n", 3, 0, 1},
        {"[Cube]\nNumber=-1\n[Box]\nNumber=2\n", 0, 2, 1},
        // A garbage profile cannot ask for more objects than memory holds.
        {"[Cube]\nNumber=2000000000\n[Box]\nNumber=2147483647\n", CubeAnimation::kMaxObjectsOfAKind,
         CubeAnimation::kMaxObjectsOfAKind, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Write(c.profile);
        CubeProfile p;
        p.Load();
        CubeAnimation a(&p);
        EXPECT_EQ(a.BuildScene(), c.built);
        EXPECT_EQ(CountOf(a, true), c.cubes);
        EXPECT_EQ(CountOf(a, false), c.boxes);
    }
}

TEST_F(AnimationTest, BenchmarkSceneIsTwoLogoCubes) {
    Write("[Cube]\nNumber=5\nImage1=/nonexistent.bmp\n[Box]\nNumber=9\n");
    CubeProfile p;
    p.Load();
    CubeAnimation a(&p);
    ASSERT_EQ(a.BuildScene(), 1);
    a.sceneTime = 5.0;
    EXPECT_EQ(a.StartBenchmarkScene(), 1);
    EXPECT_EQ(a.sceneTime, 0.0);
    std::vector<double> phases;
    for (ThreeDObject* o : Objects(a)) {
        auto* cube = dynamic_cast<ImageCube*>(o);
        ASSERT_NE(cube, nullptr);
        phases.push_back(cube->phase);
        EXPECT_EQ(cube->vertices[7].x, 0.75);
        EXPECT_EQ(cube->speed, 1.0);
        for (const ImageCube::Face& f : cube->faces)
            EXPECT_EQ(f.image, nullptr);
    }
    EXPECT_EQ(phases, (std::vector<double>{3.0, 0.0})); // the later one pushed in front
    a.SelectBenchmarkScene(false);
    ASSERT_EQ(a.BuildScene(), 1);
    EXPECT_EQ(CountOf(a, true), 5);
    EXPECT_EQ(p.settings.failedImages, 1);
}

TEST(Animation, TickAcceptsOneStepPer15Ms) {
    CubeAnimation a;
    a.Tick(100);
    EXPECT_EQ(a.sceneTime, 0.0); // no objects: the clock stands still
    a.CreateObjects(0, 0, 0, 0, 1, 1, 1, nullptr);
    for (uint32_t t : {0u, 10u, 15u, 29u, 30u})
        a.Tick(t);
    EXPECT_DOUBLE_EQ(a.sceneTime, 0.04);
    EXPECT_EQ(a.lastTick, 30u);

    // A counter that wrapped past 2^32 still advances once 15 ms have passed.
    a.lastTick = 0xFFFFFFF8u;
    a.Tick(0x00000005u);
    EXPECT_DOUBLE_EQ(a.sceneTime, 0.04);
    a.Tick(0x00000007u);
    EXPECT_DOUBLE_EQ(a.sceneTime, 0.06);
    // No catching up after a long pause.
    a.Tick(10000u);
    EXPECT_DOUBLE_EQ(a.sceneTime, 0.08);
}

TEST(Animation, CubesSpreadEvenlyAroundTheOrbit) {
    CubeAnimation a;
    a.CreateObjects(2, 0.3, 1.0, 0.0, 4, 1.25, 2.0, nullptr);
    std::vector<double> cubePhases, boxPhases;
    for (ThreeDObject* o : Objects(a)) {
        if (auto* c = dynamic_cast<ImageCube*>(o)) cubePhases.push_back(c->phase);
        if (auto* b = dynamic_cast<Box3d*>(o)) boxPhases.push_back(b->phase);
    }
    EXPECT_EQ(cubePhases, (std::vector<double>{4.5, 3.0, 1.5, 0.0}));
    EXPECT_EQ(boxPhases, (std::vector<double>{0.0, 0.0})); // spacing 0: one shared motion
}

TEST(Objects, NormalsPointOutward) {
    const Box3d box(1, 2, 3, 1, 0);
    const ImageCube cube(2, 1, 0, nullptr);
    // Sides in face order: box -x, -z, -y, +z, +y, +x; cube +x, -z, -y, +z, +y, -x.
    const Vector4 boxSides[6] = {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const Vector4 cubeSides[6] = {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_NEAR(Dot(box.faces[f].normal, boxSides[f]), 1.0, 1e-12) << "box face " << f;
        EXPECT_NEAR(Dot(cube.faces[f].normal, cubeSides[f]), 1.0, 1e-12) << "cube face " << f;
    }
}

TEST(Objects, BrightnessFromTheLight) {
    const Vector4 light = SceneLight();
    const Vector4 towardLight(-light.x, -light.y, -light.z, 0);
    const Matrix4 identity;
    EXPECT_DOUBLE_EQ(FaceBrightness(identity, towardLight, light, 0.65), 1.0);
    EXPECT_DOUBLE_EQ(FaceBrightness(identity, towardLight, light, 0.8), 1.15); // the surface clamps it
    EXPECT_EQ(FaceBrightness(identity, light, light, 0.65), 0.35);
    Matrix4 turned;
    turned.RotateY(180); // the model's rotation applies to the normal
    const Vector4 mirrored(light.x, -light.y, light.z);
    EXPECT_EQ(FaceBrightness(identity, mirrored, light, 0.8), 0.35);
    EXPECT_DOUBLE_EQ(FaceBrightness(turned, mirrored, light, 0.8), 1.15);
}

BITMAPINFOHEADER Header(int32_t w, int32_t h, int32_t xres = 0, int32_t yres = 0) {
    BITMAPINFOHEADER b{};
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = h;
    b.biXPelsPerMeter = xres;
    b.biYPelsPerMeter = yres;
    return b;
}

TEST(ImageCube, LetterboxingKeepsThePictureShape) {
    // A face projected to a square 100 pixels on a side (16.16 units).
    constexpr int32_t S = 100 << 16;
    const PlumePoint face[4] = {{0, 0}, {S, 0}, {S, S}, {0, S}};
    struct Case {
        const char* name;
        BITMAPINFOHEADER image;
        int32_t mode;
        PlumePoint corners[4]; // in the surface's order: corner 0, 1, 3, 2
        int32_t fit = 0;
    };
    // Wide 640 x 480: k = 0.375, so 75 % of the P0->P3 extent, centred, and
    // 1 % past the two full-width edges.
    const int32_t lo = static_cast<int32_t>(12.5 * 65536), hi = static_cast<int32_t>(87.5 * 65536);
    const int32_t under = -static_cast<int32_t>(65536), over = static_cast<int32_t>(101 * 65536.0);
    const int32_t cut = static_cast<int32_t>(100.0 / 6.0 * 65536);
    const Case cases[] = {
        {"near square stretches", Header(105, 100), 0, {face[0], face[1], face[3], face[2]}},
        {"logo-sized square", Header(197, 197), 0, {face[0], face[1], face[3], face[2]}},
        {"wide", Header(640, 480), 1, {{under, lo}, {over, lo}, {under, hi}, {over, hi}}},
        {"wide top-down", Header(640, -480), 1, {{under, lo}, {over, lo}, {under, hi}, {over, hi}}},
        {"wide equal resolutions",
         Header(640, 480, 2000, 2000),
         1,
         {{under, lo}, {over, lo}, {under, hi}, {over, hi}}},
        // 480 x 640: the same bands across the other side.
        {"tall", Header(480, 640), 1, {{lo, under}, {hi, under}, {lo, over}, {hi, over}}},
        // Square pixels count in metres: 200 x 100 at twice the x resolution is square.
        {"unequal resolutions", Header(200, 100, 2000, 1000), 0, {face[0], face[1], face[3], face[2]}},
        // Cropped: the short side spans the face, the long one 4/3 of it,
        // centred; the face outline cuts the rest, so no grey bands.
        {"cropped near square", Header(105, 100), 0, {face[0], face[1], face[3], face[2]}, 1},
        {"cropped wide", Header(640, 480), 0, {{-cut, 0}, {S + cut, 0}, {-cut, S}, {S + cut, S}}, 1},
        {"cropped tall", Header(480, 640), 0, {{0, -cut}, {S, -cut}, {0, S + cut}, {S, S + cut}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageCube::ImagePlacement place = ImageCube::PlaceImage(&c.image, face, c.fit);
        EXPECT_EQ(place.fillMode, c.mode);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(place.corner[i].x, c.corners[i].x, 1) << "corner " << i;
            EXPECT_NEAR(place.corner[i].y, c.corners[i].y, 1) << "corner " << i;
        }
    }
}

TEST(ImageCube, LogoTimerStartsUpToFifteenSecondsAway) {
    SceneRandomState = 1;
    const ImageCube first(1, 1, 0, nullptr);
    EXPECT_EQ(first.logoUntil, FrameClock + 1000u * (41 & 15));
    EXPECT_EQ(first.showLogo, 0);
    SceneRandomState = 1;
}

} // namespace
