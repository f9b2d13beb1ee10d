// Whole frames through the real renderer onto in-memory surfaces: what is
// erased, drawn and presented from frame to frame.
#include "images/dib.h"
#include "images/faceimage.h"
#include "scene/box3d.h"
#include "scene/cubeanimation.h"
#include "scene/frameclock.h"
#include "scene/imagecube.h"
#include "scene/scenerandom.h"
#include "scene/solid.h"
#include "settings/profile.h"
#include "surface/bufferregion.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int W = 640, H = 480;

class SceneFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneRandomState = 1;
        FrameClock = 0;
        // No profile: the default scene.
        SetProfilePath((std::filesystem::temp_directory_path() / "pavo_scene_render_absent.ini").string());
        InitRenderGlobals();
        SetDefaultDib(LoadDibResource(IDB_LOGO));
    }
    void TearDown() override { SceneRandomState = 1; }

  public:
    // One frame as a window paints it.
    void Frame(CubeAnimation& a, MemoryRegion& s, CCAnimationView* view) {
        s.ResetPresentCount();
        s.BeginDraw();
        a.Render(&s, view);
        s.EndDraw();
    }
};

std::vector<uint8_t> Pixels(const MemoryRegion& s) {
    const auto* p = static_cast<const uint8_t*>(s.bits);
    return {p, p + size_t{s.Stride()} * s.GetRect()->bottom};
}

bool Presented(const MemoryRegion& s, int x, int row) {
    for (const PresentGeometry& g : s.presented)
        if (x >= g.sourceX && x < g.sourceX + g.width && row >= g.sourceRow && row < g.sourceRow + g.height)
            return true;
    return false;
}

// Pixels that differ from before but lie in no presented copy.
int Strays(const std::vector<uint8_t>& before, const MemoryRegion& s) {
    const std::vector<uint8_t> after = Pixels(s);
    const int bpp = s.Depth() / 8;
    int strays = 0;
    for (int row = 0; row < s.GetRect()->bottom; ++row)
        for (int x = 0; x < s.GetRect()->right; ++x) {
            const size_t at = size_t(row) * s.Stride() + size_t(x) * bpp;
            if (std::memcmp(&before[at], &after[at], bpp) != 0 && !Presented(s, x, row)) ++strays;
        }
    return strays;
}

// Draws frames 1..count after a first one and checks each: every pixel that
// changed lies in a presented copy, and presented copies overlap in no more
// than the column group that widening to fours may share. Returns the mean
// presented pixels per frame after the first.
uint64_t CheckFrames(SceneFrames& f, CubeAnimation& a, MemoryRegion& s, CCAnimationView* view, int count) {
    uint64_t later = 0;
    for (int i = 1; i <= count; ++i) {
        const std::vector<uint8_t> before = Pixels(s);
        a.Tick(15u * i);
        f.Frame(a, s, view);
        later += s.presentedPixels;
        EXPECT_EQ(Strays(before, s), 0) << "frame " << i;
        for (size_t p = 0; p < s.presented.size(); ++p)
            for (size_t q = p + 1; q < s.presented.size(); ++q) {
                const PresentGeometry &g = s.presented[p], &o = s.presented[q];
                const bool rowsMeet =
                    g.sourceRow < o.sourceRow + o.height && o.sourceRow < g.sourceRow + g.height;
                const bool colsMeet = g.sourceX < o.sourceX + o.width && o.sourceX < g.sourceX + g.width;
                EXPECT_FALSE(rowsMeet && colsMeet && g.sourceX + 4 < o.sourceX + o.width &&
                             o.sourceX + 4 < g.sourceX + g.width)
                    << "frame " << i;
            }
        if (::testing::Test::HasFailure()) break;
    }
    return later / count;
}

TEST_F(SceneFrames, OnlyPresentedAreasChange) {
    for (int depth : {32, 8}) {
        for (int transparency : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " transparency " << transparency);
            SceneRandomState = 1;
            CubeAnimation a;
            ASSERT_EQ(a.BuildScene(), 1);
            std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, W, H}));
            MemoryRegion s(transparency, depth);
            ASSERT_EQ(s.Create(nullptr, {0, 0, W, H}), 1);

            Frame(a, s, view.get());
            // The first frame on a surface clears and shows all of it, once.
            ASSERT_EQ(s.presented.size(), 1u);
            EXPECT_EQ(s.presented[0], (PresentGeometry{0, 0, W, H, 0, 0}));
            EXPECT_EQ(s.presentedPixels, uint64_t{W} * H);
            // After the first frame, far less than the surface reaches the screen.
            EXPECT_LT(CheckFrames(*this, a, s, view.get(), 40), uint64_t{W} * H / 3);
        }
    }
}

// Odd and tiny surfaces, objects crossing the edges and each other, large
// and degenerate sizes, negative speeds.
TEST_F(SceneFrames, OnlyPresentedAreasChangeOnOddSurfaces) {
    struct Case {
        int w, h, depth, transparency;
        int boxes;
        double boxSize, boxSpeed, spacing;
        int cubes;
        double cubeSize, cubeSpeed;
    };
    const Case cases[] = {
        {1, 1, 32, 1, 6, 0.3, 1.0, 0.5, 1, 1.25, 1.0},
        {3, 7, 8, 0, 6, 0.3, 1.0, 0.5, 1, 1.25, 1.0},
        {33, 17, 32, 1, 18, 2.0, -3.0, 0.1, 3, 6.0, -2.0},
        {641, 479, 8, 0, 18, 6.0, 10.0, 0.0, 3, 2.0, 10.0},
        {203, 301, 32, 1, 40, 1.0, 2.0, 0.05, 16, 3.0, 1.5},
        {640, 480, 32, 1, 2, 0.0, 1.0, 0.5, 2, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth << " boxes " << c.boxes
                                        << " cubes " << c.cubes);
        CubeAnimation a;
        a.CreateObjects(c.boxes, c.boxSize, c.boxSpeed, c.spacing, c.cubes, c.cubeSize, c.cubeSpeed, nullptr);
        std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, c.w, c.h}));
        MemoryRegion s(c.transparency, c.depth);
        ASSERT_EQ(s.Create(nullptr, {0, 0, c.w, c.h}), 1);
        Frame(a, s, view.get());
        EXPECT_EQ(s.presentedPixels, uint64_t(c.w) * c.h);
        CheckFrames(*this, a, s, view.get(), 12);
    }
}

// A hand-edited profile's huge cubes pass through the eye: corners land far
// off the screen on both sides, 2^32 user units apart. (The sanitizer build
// checks the arithmetic on the way.)
TEST_F(SceneFrames, HugeCubesDrawOnlyWhatIsPresented) {
    CubeAnimation a;
    a.CreateObjects(6, 0.3, 1.0, 0.5, 1, 40.0, 1.0, nullptr);
    std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, 320, 240}));
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, 320, 240}), 1);
    Frame(a, s, view.get());
    CheckFrames(*this, a, s, view.get(), 400);
}

TEST_F(SceneFrames, NewSurfaceAndForgetRegionRepaintEverything) {
    CubeAnimation a;
    ASSERT_EQ(a.BuildScene(), 1);
    std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, W, H}));
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, W, H}), 1);
    Frame(a, s, view.get());
    Frame(a, s, view.get());
    EXPECT_LT(s.presentedPixels, uint64_t{W} * H);
    a.ForgetRegion();
    Frame(a, s, view.get());
    EXPECT_EQ(s.presentedPixels, uint64_t{W} * H);
    MemoryRegion other(0, 32);
    ASSERT_EQ(other.Create(nullptr, {0, 0, W, H}), 1);
    Frame(a, other, view.get());
    EXPECT_EQ(other.presentedPixels, uint64_t{W} * H);
    a.BuildScene(); // a rebuild repaints as well
    Frame(a, other, view.get());
    EXPECT_EQ(other.presentedPixels, uint64_t{W} * H);
}

// The full-screen saver over two monitors: one scene, a surface and a view
// per window, painted in turn after every tick. Each surface must show what
// it would alone, presenting only what changed on it.
TEST_F(SceneFrames, SurfacesDrawnInTurnEachRepaintOnlyTheirChanges) {
    struct Shape {
        int w, h, depth, transparency;
    };
    struct Case {
        const char* name;
        Shape shapes[2];
    };
    const Case cases[] = {
        {"two alike", {{W, H, 32, 1}, {W, H, 32, 1}}},
        {"different sizes and depths", {{W, H, 32, 0}, {320, 200, 8, 0}}},
    };
    struct Screen {
        std::optional<MemoryRegion> surface;
        std::unique_ptr<CCAnimationView> view;
        // The same surface drawn by a scene of its own at the same times.
        CubeAnimation alone;
        MemoryRegion aloneSurface;
        std::unique_ptr<CCAnimationView> aloneView;
        explicit Screen(const Shape& s) : aloneSurface(s.transparency, s.depth) {}
    };
    auto build = [](CubeAnimation& a) {
        SceneRandomState = 1;
        return a.BuildScene();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CubeAnimation a;
        ASSERT_EQ(build(a), 1);
        std::vector<std::unique_ptr<Screen>> screens;
        for (const Shape& sh : c.shapes) {
            auto& sc = *screens.emplace_back(std::make_unique<Screen>(sh));
            sc.surface.emplace(sh.transparency, sh.depth);
            ASSERT_EQ(sc.surface->Create(nullptr, {0, 0, sh.w, sh.h}), 1);
            sc.view.reset(a.CreateView({0, 0, sh.w, sh.h}));
            ASSERT_EQ(build(sc.alone), 1);
            ASSERT_EQ(sc.aloneSurface.Create(nullptr, {0, 0, sh.w, sh.h}), 1);
            sc.aloneView.reset(sc.alone.CreateView({0, 0, sh.w, sh.h}));
        }
        uint32_t now = 0;
        // One tick, then each window's paint; returns each surface's presented pixels.
        auto round = [&](int n) {
            now += 15;
            a.Tick(now);
            std::vector<uint64_t> presented;
            for (auto& sc : screens) {
                sc->alone.Tick(now);
                Frame(sc->alone, sc->aloneSurface, sc->aloneView.get());
                const std::vector<uint8_t> before = Pixels(*sc->surface);
                Frame(a, *sc->surface, sc->view.get());
                presented.push_back(sc->surface->presentedPixels);
                EXPECT_TRUE(Pixels(*sc->surface) == Pixels(sc->aloneSurface)) << "round " << n;
                EXPECT_EQ(Strays(before, *sc->surface), 0) << "round " << n;
            }
            return presented;
        };
        auto area = [](const Screen& sc) {
            return uint64_t(sc.surface->GetRect()->right) * sc.surface->GetRect()->bottom;
        };
        auto expectIncremental = [&](int rounds) {
            uint64_t sum[2] = {};
            for (int i = 0; i < rounds; ++i) {
                const std::vector<uint64_t> p = round(i);
                for (int k = 0; k < 2; ++k) {
                    EXPECT_LT(p[k], area(*screens[k])) << "round " << i;
                    sum[k] += p[k];
                }
            }
            for (int k = 0; k < 2; ++k) {
                EXPECT_LT(sum[k] / rounds, area(*screens[k]) / 4) << "screen " << k;
                // No trails: the same as a first frame at this time.
                const MemoryRegion& s = *screens[k]->surface;
                CubeAnimation fresh;
                build(fresh);
                fresh.sceneTime = a.sceneTime;
                MemoryRegion freshSurface(c.shapes[k].transparency, c.shapes[k].depth);
                ASSERT_EQ(freshSurface.Create(nullptr, *s.GetRect()), 1);
                std::unique_ptr<CCAnimationView> view(fresh.CreateView(*s.GetRect()));
                Frame(fresh, freshSurface, view.get());
                EXPECT_TRUE(Pixels(s) == Pixels(freshSurface)) << "screen " << k;
            }
        };
        auto expectWhole = [&](const char* after) {
            const std::vector<uint64_t> p = round(-1);
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(p[k], area(*screens[k])) << after << ", screen " << k;
        };

        expectWhole("the first frames");
        expectIncremental(40);
        if (::testing::Test::HasFailure()) return;

        // Whatever may have left what a surface shows unknown repaints every
        // surface whole once. A new window's surface may take a freed one's
        // address: its view is made after it, as the windows do.
        Screen& second = *screens[1];
        const Shape& sh = c.shapes[1];
        const std::pair<const char*, std::function<void()>> forgets[] = {
            {"ForgetRegion", [&] { a.ForgetRegion(); }},
            {"BuildScene",
             [&] {
                 build(a);
                 build(screens[0]->alone);
                 build(second.alone);
             }},
            {"a new surface where the old one was",
             [&] {
                 second.surface.reset();
                 second.surface.emplace(sh.transparency, sh.depth);
                 ASSERT_EQ(second.surface->Create(nullptr, {0, 0, sh.w, sh.h}), 1);
                 second.view.reset(a.CreateView({0, 0, sh.w, sh.h}));
             }},
        };
        for (const auto& [what, forget] : forgets) {
            forget();
            expectWhole(what);
            expectIncremental(5);
        }
    }
}

TEST_F(SceneFrames, DegenerateBoxDrawsAndPresentsNothing) {
    CubeAnimation a;
    a.CreateObjects(1, 0.0, 1.0, 0.5, -1, 1, 1, nullptr);
    std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, W, H}));
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, W, H}), 1);
    Frame(a, s, view.get()); // clears the new surface
    a.Tick(15);
    Frame(a, s, view.get());
    EXPECT_EQ(s.presentedPixels, 0u);
    EXPECT_EQ(a.objects.head->drawnRect, Rect{});
}

// Scene times at which the cube's face 0 does and does not face the viewer.
struct FacingTimes {
    double toward = -1, away = -1;
};
FacingTimes FindFace0(ImageCube& cube, const CC3DView& view) {
    FacingTimes t;
    for (int i = 0; i < 2000 && (t.toward < 0 || t.away < 0); ++i) {
        const double time = i * 0.02;
        cube.Animate(time, view.viewMatrix, view.projection);
        PlumePoint p[4];
        if (!FaceCorners(cube.projected, cube.faces[0].vertex, p)) continue;
        (FacesViewer(p[0], p[1], p[2]) ? t.toward : t.away) = time;
    }
    return t;
}

TEST_F(SceneFrames, LogoSwitchesOnlyWhileFaceZeroIsTurnedAway) {
    CubeAnimation a;
    a.CreateObjects(0, 0, 0, 0, 1, 1.25, 1.0, nullptr);
    auto* cube = dynamic_cast<ImageCube*>(a.objects.head);
    ASSERT_NE(cube, nullptr);
    std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, W, H}));
    const FacingTimes t = FindFace0(*cube, *static_cast<CC3DView*>(view.get()));
    ASSERT_GE(t.toward, 0);
    ASSERT_GE(t.away, 0);
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, W, H}), 1);

    FrameClock = cube->logoUntil + 100000;
    a.sceneTime = t.toward;
    Frame(a, s, view.get());
    EXPECT_EQ(cube->showLogo, 0); // however long overdue, never while it is seen

    a.sceneTime = t.away;
    Frame(a, s, view.get());
    EXPECT_EQ(cube->showLogo, 1);
    EXPECT_GE(cube->logoUntil, FrameClock + 3000);
    EXPECT_LE(cube->logoUntil, FrameClock + 8000);

    Frame(a, s, view.get()); // not yet due
    EXPECT_EQ(cube->showLogo, 1);
    FrameClock = cube->logoUntil + 1;
    Frame(a, s, view.get());
    EXPECT_EQ(cube->showLogo, 0);
    EXPECT_GE(cube->logoUntil, FrameClock + 15000);
    EXPECT_LE(cube->logoUntil, FrameClock + 30000);
    FrameClock = 0;
}

} // namespace

// A surface over someone else's top-down buffer draws the frames of the
// in-memory one with the rows mirrored (upright on the screen), and its
// damage holds every pixel that changed. The renderer's anti-aliasing
// samples are not symmetric about a pixel's middle, so edge pixels may
// differ a little: a picture upside down would differ almost everywhere.
TEST_F(SceneFrames, BufferSurfaceDrawsTheFramesUprightInTopDownRows) {
    for (int transparency : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "transparency " << transparency);
        constexpr int w = 322, h = 241;
        SceneRandomState = 1;
        CubeAnimation plain;
        ASSERT_EQ(plain.BuildScene(), 1);
        SceneRandomState = 1;
        CubeAnimation mirrored;
        ASSERT_EQ(mirrored.BuildScene(), 1);
        std::unique_ptr<CCAnimationView> plainView(plain.CreateView({0, 0, w, h}));
        std::unique_ptr<CCAnimationView> mirroredView(mirrored.CreateView({0, 0, w, h}));
        MemoryRegion reference(transparency, 32);
        ASSERT_EQ(reference.Create(nullptr, {0, 0, w, h}), 1);
        BufferRegion buffer(transparency);
        ASSERT_EQ(buffer.Create(nullptr, {0, 0, w, h}), 1);
        const uint32_t stride = buffer.Stride();
        std::vector<uint8_t> memory(size_t{stride} * (h + 1), 0xEE); // not black: nothing is left unpainted
        buffer.SetPixels(memory.data());
        for (int frame = 0; frame < 30; ++frame) {
            plain.Tick(15u * frame);
            mirrored.Tick(15u * frame);
            Frame(plain, reference, plainView.get());
            const std::vector<uint8_t> before = memory;
            buffer.damage.clear();
            buffer.BeginDraw();
            mirrored.Render(&buffer, mirroredView.get());
            buffer.EndDraw();
            int64_t difference = 0;
            int strays = 0;
            const auto* ref = static_cast<const uint8_t*>(reference.bits);
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x) {
                    const size_t at = size_t(row) * stride + size_t(x) * 4;
                    const size_t mirror = size_t(h - 1 - row) * reference.Stride() + size_t(x) * 4;
                    for (int c = 0; c < 3; ++c)
                        difference += std::abs(int(memory[at + c]) - int(ref[mirror + c]));
                    bool damaged = false;
                    for (const Rect& r : buffer.damage)
                        damaged |= x >= r.left && x < r.right && row >= r.top && row < r.bottom;
                    if (std::memcmp(&memory[at], &before[at], 4) != 0 && !damaged) ++strays;
                }
            // Less than a level per channel on average over the picture.
            EXPECT_LT(difference, int64_t{w} * h) << "frame " << frame;
            ASSERT_EQ(strays, 0) << "frame " << frame;
            if (frame == 0) {
                EXPECT_EQ(buffer.damage, (std::vector<Rect>{{0, 0, w, h}}));
            }
        }
    }
}
