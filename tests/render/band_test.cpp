// Fills drawn in row bands: a scene of colour, transparent and bitmap fills
// (every mapping kind, aliased and anti-aliased, 8- and 32-bit targets)
// drawn whole and drawn band by band gives the same bytes, however the rows
// are cut; an empty band draws nothing but keeps the changed box; and a
// batch drawn in bands over threads is the frame one thread draws.
#include "render/batch.h"
#include "render/pipeline.h"
#include "render/state.h"
#include "tests/render/bitmap_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int W = 96, H = 80;

struct Scene {
    TestImage picture{37, 29, 24};
    TestImage palettised{16, 12, 8};
    Scene() {
        std::mt19937 rng(7);
        for (uint8_t& b : picture.bits)
            b = static_cast<uint8_t>(rng());
        for (uint8_t& b : palettised.bits)
            b = static_cast<uint8_t>(rng());
    }
    // Every fill the program makes, and the affine and aliased ones besides.
    void Draw(bool deep) const {
        PlumeSetColour(0);
        FillRectPixels(0, 0, W, H);
        PlumeSetColour(0x3080C0);
        FillQuad(At(5.3, 3.7), At(60.2, 10.1), At(50.6, 70.4), At(2.2, 40.8));
        SetPerspective(picture, 1, At(20.5, 6.25), At(90.1, 15.7), At(80.3, 77.2), At(30.4, 60.9), 0x404040);
        FillQuad(At(18, 4), At(93, 14), At(82, 79), At(28, 62));
        // A parallelogram: the four-point affine kind.
        SetPerspective(palettised, 0, At(10.5, 40.25), At(40.5, 40.25), At(50.5, 75.75), At(20.5, 75.75));
        FillQuad(At(10.5, 40.25), At(40.5, 40.25), At(50.5, 75.75), At(20.5, 75.75));
        SetAffine(picture, 0x400400, 60, 5, 95, 20, 55, 60);
        FillQuad(At(60, 5), At(95, 20), At(90, 75), At(55, 60));
        if (deep) PlumeSetTransparentColour(0x20C060, 0x4004);
        FillQuad(At(1.5, 60.5), At(70.25, 45.1), At(94.9, 78.8), At(3.3, 79.9));
        PlumeSetAntialias(0);
        PlumeSetColour(0xFFFFFF);
        FillQuad(At(40.4, 20.6), At(55.5, 25.5), At(45.5, 35.5), At(38.8, 30.3));
        PlumeSetAntialias(1);
    }
};

TEST(Bands, FramesDrawnInBandsAreTheFrameDrawnWhole) {
    const Scene scene;
    std::mt19937 rng(16);
    for (int bitCount : {32, 8}) {
        TestTarget whole(W, H, bitCount, true);
        if (bitCount == 8) PlumeSetPalette(PlumeGetDefaultPalette(0));
        scene.Draw(bitCount == 32);
        for (int round = 0; round < 6; ++round) {
            // Cuts at random rows, some outside the target.
            std::vector<int32_t> cuts = {-5};
            while (cuts.back() < H)
                cuts.push_back(cuts.back() + 1 + static_cast<int32_t>(rng() % 30));
            TestTarget banded(W, H, bitCount, true);
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                banded.Select(true);
                PlumeCurrentState().band = {cuts[i], cuts[i + 1]};
                scene.Draw(bitCount == 32);
            }
            PlumeCurrentState().band = AllRows;
            ASSERT_EQ(whole.bits, banded.bits) << bitCount << "-bit target, round " << round;
        }
    }
}

TEST(Bands, AnEmptyBandDrawsNothingButKeepsTheChangedBox) {
    TestTarget target(W, H, 32, true, 0x11);
    PlumeCurrentState().band = {0, 0};
    PlumeResetChangedRect();
    PlumeSetColour(0xFFFFFF);
    EXPECT_EQ(FillQuad(At(10, 10), At(50, 12), At(40, 60), At(8, 30)), 0);
    EXPECT_EQ(FillRectPixels(60, 60, 70, 70), 0);
    PlumeCurrentState().band = AllRows;
    PlumeRect changed;
    PlumeGetChangedRect(&changed);
    EXPECT_EQ(changed.x0, 8);
    EXPECT_EQ(changed.y0, 10);
    EXPECT_EQ(changed.x1, 70);
    EXPECT_EQ(changed.y1, 70);
    EXPECT_EQ(target.bits, std::vector<uint8_t>(target.bits.size(), 0x11));
}

TEST(Bands, BatchesOverThreadsDrawTheFramesOfOneThread) {
    const Scene scene;
    for (int bitCount : {32, 8}) {
        std::vector<uint8_t> single;
        PlumeRect singleBox{};
        for (int threads : {1, 4}) {
            PlumeSetBandThreads(threads);
            TestTarget target(W, H, bitCount, true, 0x5A);
            if (bitCount == 8) PlumeSetPalette(PlumeGetDefaultPalette(0));
            PlumeBeginBatch();
            target.Select(true);
            PlumeResetChangedRect();
            scene.Draw(bitCount == 32);
            PlumeRect box;
            PlumeGetChangedRect(&box);
            // A flush in the middle, as a Present between two objects would,
            // with the picture fill still current after it.
            SetPerspective(scene.picture, 1, At(3.5, 2.5), At(70.1, 9.7), At(60.3, 57.2), At(10.4, 40.9));
            PlumeFlushBatch();
            FillQuad(At(3, 3), At(60, 20), At(50, 60), At(5, 40));
            PlumeEndBatch();
            EXPECT_EQ(PlumeLastBatchBands(), threads) << bitCount;
            if (threads == 1) {
                single = target.bits;
                singleBox = box;
                continue;
            }
            EXPECT_EQ(target.bits, single) << bitCount << "-bit target";
            EXPECT_EQ(std::memcmp(&box, &singleBox, sizeof box), 0) << "the changed box while recording";
        }
    }
    PlumeSetBandThreads(1);
}

} // namespace

// The automatic count: enough bands that each stays within the budget, at
// once, and one more while the bands took longer than it; one fewer only
// when work and time clearly fit; never past `most`. The budget leaves the
// frame at least 4 ms besides drawing, more when the presents and the
// noting take more, and drawing never less than 3 ms.
TEST(Bands, AutomaticCountFollowsTheWorkAndWhatTheFrameNeedsBesides) {
    struct Budget {
        double besides, budget;
    };
    for (const Budget& b : {Budget{0, 11}, Budget{2.9, 11}, Budget{4, 10}, Budget{9.5, 4.5}, Budget{20, 3}})
        EXPECT_DOUBLE_EQ(BandBudgetMs(b.besides), b.budget) << "besides " << b.besides;

    struct Case {
        int32_t current;
        double work, wall, budget;
        int32_t most, want;
    };
    const Case cases[] = {
        {1, 5, 5, 11, 8, 1},       // fits one thread
        {1, 24, 24, 11, 8, 3},     // grows at once to what keeps each band within the budget
        {1, 24, 24, 4.5, 8, 6},    // a tighter frame takes more bands for the same work
        {3, 22, 9, 10, 8, 3},      // within the budget by work and by time
        {3, 22, 12, 10, 8, 4},     // the bands took longer than the budget: one more
        {1, 90, 90, 4.5, 8, 8},    // never past half the cores
        {8, 90, 20, 4.5, 8, 8},    //   not even when late
        {3, 20, 8, 11, 8, 3},      // 20 ms still wants 2, no reason to drop from 3 yet
        {3, 16, 5, 11, 8, 2},      // clearly fits in two: one fewer
        {4, 22, 7, 10.35, 8, 4},   // fits in three by work, but three would take too long
        {8, 1, 0.5, 11, 8, 7},     // one step down a frame
        {2, 1e300, 1e300, 1, 8, 8} // wild figures stay in range
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutomaticBands(c.current, c.work, c.wall, c.budget, c.most), c.want)
            << c.current << " bands, work " << c.work << " ms over " << c.wall << " ms, budget " << c.budget;
}
