// Tiled copies of pictures: a fill over the copy gives the same pixels as
// the same fill over the picture's own rows, for every source format,
// sampling mode, mapping kind, target depth and transparency; and pictures
// the copy cannot stand in for get none.
#include "render/blendtables.h"
#include "render/tiledimage.h"
#include "tests/render/bitmap_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

struct TiledDeleter {
    void operator()(PlumeTiledImage* t) const { PlumeFreeTiledImage(t); }
};
using TiledPtr = std::unique_ptr<PlumeTiledImage, TiledDeleter>;

TiledPtr MakeTiled(const TestImage& im) {
    return TiledPtr(
        PlumeMakeTiledImage(&im.h, im.bits.data(), im.Table(), static_cast<uint32_t>(im.palette.size())));
}

// Random texels (palette indices within the table) in a picture of odd size,
// so that the last tile column and row are partial.
TestImage RandomImage(int bitCount, std::mt19937& rng) {
    TestImage im(13, 11, bitCount);
    for (uint8_t& b : im.bits)
        b = static_cast<uint8_t>(rng());
    return im;
}

// A brightness row as the surfaces pass it: j scaled by 0.7, truncated.
struct Brightness {
    uint8_t row[256];
    Brightness() {
        for (int j = 0; j < 256; ++j)
            row[j] = static_cast<uint8_t>(j * 7 / 10);
    }
};

TEST(TiledImage, FillsMatchTheOriginalPictureByteForByte) {
    std::mt19937 rng(16);
    const Brightness b;
    // Where the picture's corners land: a general quadrilateral (kind 20), a
    // trapezoid with horizontal sides (kind 21), and the affine three points
    // (kind 19) taken from the first, second and fourth corners.
    const PlumePoint quads[2][4] = {
        {At(3.3, 2.1), At(44.7, 6.4), At(40.2, 37.9), At(1.6, 30.2)},
        {At(6.5, 3.5), At(38.25, 3.5), At(45.75, 35.5), At(1.25, 35.5)},
    };
    struct Target {
        int bitCount;
        bool antialias;
    };
    const Target targets[] = {{32, true}, {32, false}, {8, true}};
    for (int bitCount : {1, 4, 8, 16, 24, 32}) {
        const TestImage im = RandomImage(bitCount, rng);
        const TiledPtr tiled = MakeTiled(im);
        ASSERT_TRUE(tiled) << bitCount;
        // The original palettised picture through its colour table with the
        // brightness folded in (reserved 0), as the surfaces draw it.
        std::vector<RGBQUAD> scaled;
        for (const RGBQUAD& q : im.palette)
            scaled.push_back({b.row[q.rgbBlue], b.row[q.rgbGreen], b.row[q.rgbRed], 0});
        const RGBQUAD* table = scaled.empty() ? nullptr : scaled.data();
        const uint8_t* channel = scaled.empty() ? b.row : nullptr;
        for (const Target& t : targets)
            for (int mode = 0; mode < SamplingModeCount; ++mode)
                for (uint32_t transparency : {0u, 0x4004u, 0x0001u})
                    for (int form = 0; form < 3; ++form) {
                        const uint32_t flags = static_cast<uint32_t>(mode) | transparency << 8;
                        const PlumePoint* q = quads[form == 2 ? 1 : 0];
                        auto draw = [&](bool fromTiles) {
                            TestTarget target(48, 40, t.bitCount, t.antialias, 0);
                            for (uint8_t& px : target.bits)
                                px = static_cast<uint8_t>(rng());
                            if (t.bitCount == 8) PlumeSetPalette(PlumeGetDefaultPalette(0));
                            int rc;
                            if (form == 0)
                                rc = fromTiles
                                         ? PlumeSetTiledBitmapFill(tiled.get(), flags, q[0], q[1], q[3],
                                                                   0x405060, b.row, b.row, b.row, nullptr, 3)
                                         : PlumeSetBitmapFill(&im.h, im.bits.data(), flags, q[0], q[1], q[3],
                                                              0x405060, table, channel, channel, channel,
                                                              nullptr, 3);
                            else
                                rc = fromTiles ? PlumeSetPerspectiveTiledFill(tiled.get(), flags, q[0], q[1],
                                                                              q[2], q[3], 0x405060, b.row,
                                                                              b.row, b.row, nullptr, 3)
                                               : PlumeSetPerspectiveBitmapFill(
                                                     &im.h, im.bits.data(), flags, q[0], q[1], q[2], q[3],
                                                     0x405060, table, channel, channel, channel, nullptr, 3);
                            EXPECT_EQ(rc, 0);
                            EXPECT_EQ(FillQuad(At(0, 0), At(48, 1), At(47, 40), At(1, 39)), 0);
                            return target.bits;
                        };
                        // The same random target both times.
                        const auto state = rng;
                        const std::vector<uint8_t> original = draw(false);
                        rng = state;
                        const std::vector<uint8_t> fromTiles = draw(true);
                        ASSERT_EQ(original, fromTiles)
                            << bitCount << "-bit picture, " << t.bitCount << "-bit target"
                            << (t.antialias ? " anti-aliased" : "") << ", mode " << mode << ", transparency "
                            << transparency << ", form " << form;
                    }
    }
}

TEST(TiledImage, PicturesTheCopyCannotStandInForGetNone) {
    TestImage im(5, 3, 8);
    im.palette.resize(16); // a table of 16 entries
    EXPECT_TRUE(MakeTiled(im)) << "all texels index the table";
    im.Row(2)[4] = 16;
    EXPECT_FALSE(MakeTiled(im)) << "a texel past the table";

    TestImage planes(4, 4, 32, 4);
    EXPECT_FALSE(MakeTiled(planes));
    TestImage noTable(4, 4, 4);
    EXPECT_EQ(PlumeMakeTiledImage(&noTable.h, noTable.bits.data(), nullptr, 0), nullptr);
    EXPECT_EQ(PlumeSetTiledBitmapFill(nullptr, 0, At(0, 0), At(1, 0), At(0, 1), 0, nullptr, nullptr, nullptr,
                                      nullptr, 0),
              -1);
}

} // namespace

// Perspective spans of 256 pixels and more over a tiled copy prefetch the
// texels of the row four rows on as they go: the pixels stay those of the
// picture's own rows, which never prefetch, in every sampling mode, up to
// the picture's edges and past them.
TEST(TiledImage, LongPerspectiveSpansThatPrefetchDrawTheSamePixels) {
    std::mt19937 rng(20);
    TestImage im(61, 47, 32);
    for (uint8_t& b : im.bits)
        b = static_cast<uint8_t>(rng());
    const TiledPtr tiled = MakeTiled(im);
    ASSERT_TRUE(tiled);
    const PlumePoint q[4] = {At(-20.5, 2.25), At(340.75, 9.5), At(300.25, 31.75), At(4.5, 27.5)};
    for (int mode = 0; mode < SamplingModeCount; ++mode)
        for (bool antialias : {true, false}) {
            auto draw = [&](bool fromTiles) {
                TestTarget target(320, 34, 32, antialias, 0x21);
                const int rc =
                    fromTiles
                        ? PlumeSetPerspectiveTiledFill(tiled.get(), static_cast<uint32_t>(mode), q[0], q[1],
                                                       q[2], q[3], 0, nullptr, nullptr, nullptr, nullptr, 0)
                        : PlumeSetPerspectiveBitmapFill(&im.h, im.bits.data(), static_cast<uint32_t>(mode),
                                                        q[0], q[1], q[2], q[3], 0, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, 0);
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(FillQuad(At(0, 0), At(320, 1), At(319, 34), At(1, 33)), 0);
                return target.bits;
            };
            ASSERT_EQ(draw(false), draw(true)) << "mode " << mode << (antialias ? ", anti-aliased" : "");
        }
}
