// The frame-rate panel: what the meter counts, and the panel drawn over the
// scene by the renderer, erased and presented like any object.
#include "images/dib.h"
#include "images/faceimage.h"
#include "scene/cubeanimation.h"
#include "scene/fpsoverlay.h"
#include "scene/frameclock.h"
#include "scene/scenerandom.h"
#include "scene/view.h"
#include "settings/cubeprofile.h"
#include "settings/profile.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

TEST(FpsMeter, CountsFramesOnTheClock) {
    FpsMeter m;
    EXPECT_EQ(m.Shown(), 0.0);
    for (uint32_t t = 1000; t <= 3000; t += 15) {
        m.Frame(t);
        m.Frame(t); // a second window in the same pass
    }
    EXPECT_EQ(m.Frames(), 134u);
    EXPECT_NEAR(m.Shown(), 1000.0 / 15, 0.1);
    EXPECT_NEAR(m.Average(), 1000.0 / 15, 0.01);
    EXPECT_EQ(m.Summary(), "FPS: 66.7 (134 frames in 2.0 s)");
    // Slower from here on: the panel follows within a second.
    for (uint32_t t = 3025; t <= 5000; t += 30)
        m.Frame(t);
    EXPECT_NEAR(m.Shown(), 1000.0 / 30, 0.1);
    EXPECT_EQ(FpsOverlay::Text(m.Shown()), "FPS: 33.3");
    EXPECT_EQ(FpsOverlay::Text(1e9), "FPS: 9999.0");
}

class FpsPanel : public ::testing::Test {
  protected:
    static constexpr int W = 320, H = 240;
    void SetUp() override {
        SceneRandomState = 1;
        FrameClock = 0;
        SetProfilePath((std::filesystem::temp_directory_path() / "pavo_fps_absent.ini").string());
        InitRenderGlobals();
        SetDefaultDib(LoadDibResource(IDB_LOGO));
    }
    // Frames 0..count-1 of the default scene, 15 ms apart (or step).
    std::unique_ptr<MemoryRegion> Run(FpsMeter* meter, int count, uint32_t step = 15) {
        SceneRandomState = 1;
        CubeProfile profile;
        profile.Load();
        CubeAnimation a(&profile);
        a.fpsMeter = meter;
        EXPECT_EQ(a.BuildScene(), 1);
        std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, W, H}));
        auto s = std::make_unique<MemoryRegion>(0, 32);
        EXPECT_EQ(s->Create(nullptr, {0, 0, W, H}), 1);
        for (int i = 0; i < count; ++i) {
            FrameClock = step * uint32_t(i);
            a.Tick(FrameClock);
            s->ResetPresentCount();
            s->BeginDraw();
            a.Render(s.get(), view.get());
            s->EndDraw();
        }
        return s;
    }
    static uint32_t Pixel(const MemoryRegion& s, int x, int row) {
        uint32_t p;
        std::memcpy(&p, static_cast<const uint8_t*>(s.bits) + size_t(row) * s.Stride() + size_t(x) * 4, 4);
        return p & 0xFFFFFF;
    }
};

TEST_F(FpsPanel, DrawsOverTheSceneInTheLowerLeftCorner) {
    FpsMeter meter;
    const auto with = Run(&meter, 80);
    const auto without = Run(nullptr, 80);
    EXPECT_EQ(FpsOverlay::Text(meter.Shown()), "FPS: 66.7");
    // Everything outside the panel is the scene's; inside it only black and
    // white (the figures sit on whole pixels), and some of it white.
    int left = W, right = 0, bottom = H, top = 0, white = 0;
    for (int row = 0; row < H; ++row)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = Pixel(*with, x, row);
            if (p == Pixel(*without, x, row)) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            bottom = std::min(bottom, row);
            top = std::max(top, row + 1);
        }
    ASSERT_LT(left, right) << "no panel";
    EXPECT_GE(left, 0);
    EXPECT_LT(right, W / 2);
    EXPECT_LT(top, H / 4);
    for (int row = bottom; row < top; ++row)
        for (int x = left; x < right; ++x) {
            const uint32_t p = Pixel(*with, x, row);
            EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << row << ": " << std::hex << p;
            white += p == 0xFFFFFF;
        }
    EXPECT_GT(white, 100);
    // The last frame presented the panel again.
    auto presented = [&](int x, int row) {
        for (const PresentGeometry& g : with->presented)
            if (x >= g.sourceX && x < g.sourceX + g.width && row >= g.sourceRow &&
                row < g.sourceRow + g.height)
                return true;
        return false;
    };
    for (int row = bottom; row < top; ++row)
        for (int x = left; x < right; ++x)
            ASSERT_TRUE(presented(x, row)) << x << "," << row;
}

TEST_F(FpsPanel, ANewRateLeavesNothingOfTheOld) {
    // 66.7 for a second and a half, then 33.3: the panel shows only the new
    // text, as drawn on a fresh surface that never showed the old one. One
    // small cube and no boxes keep the scene out of the corner.
    SetProfileOverrides({{"Box", "Number", "0"}, {"Cube", "Size", "0.5"}});
    FpsMeter changed;
    {
        SceneRandomState = 1;
        CubeProfile profile;
        profile.Load();
        CubeAnimation a(&profile);
        a.fpsMeter = &changed;
        ASSERT_EQ(a.BuildScene(), 1);
        std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, W, H}));
        MemoryRegion s(0, 32);
        ASSERT_EQ(s.Create(nullptr, {0, 0, W, H}), 1);
        uint32_t t = 0;
        auto frame = [&](uint32_t step) {
            FrameClock = t += step;
            s.BeginDraw();
            a.Render(&s, view.get());
            s.EndDraw();
        };
        for (int i = 0; i < 100; ++i)
            frame(15);
        for (int i = 0; i < 80; ++i)
            frame(30);
        ASSERT_EQ(FpsOverlay::Text(changed.Shown()), "FPS: 33.3");
        FpsMeter fresh;
        const auto clean = Run(&fresh, 80, 30);
        ASSERT_EQ(FpsOverlay::Text(fresh.Shown()), "FPS: 33.3");
        for (int row = 0; row < 24; ++row)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(Pixel(s, x, row), Pixel(*clean, x, row)) << x << "," << row;
    }
    SetProfileOverrides({});
}

} // namespace
