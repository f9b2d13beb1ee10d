// What SetBitmapFill hands the renderer: corner order, brightness scaling
// through the tables, the grey tint and the flags.
#include "render/bitmapfill.h"
#include "render/state.h"
#include "surface/dib.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A 2 x 2 32-bit picture: first stored row red, green; second blue, white.
struct Picture {
    BITMAPINFOHEADER h{40, 2, 2, 1, 32, BI_RGB, 16, 0, 0, 0, 0};
    uint32_t px[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}; // pixels: B, G, R, x in memory
};

// A palettised 1 x 1 picture whose one colour is (r, g, b).
struct PalettePicture {
    BITMAPINFOHEADER h{40, 1, 1, 1, 8, BI_RGB, 4, 0, 0, 1, 0};
    RGBQUAD colour[1];
    uint8_t px[4] = {0, 0, 0, 0};
};

uint32_t PixelAt(const MemoryRegion& s, int x, int row) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(s.bits) + row * s.Stride() + x * 4, 4);
    return v & 0xFFFFFF;
}

constexpr int32_t P = 20 << 16; // half the 40-pixel surface in scene units

TEST(SetBitmapFill, FirstStoredRowStartsAtP1) {
    struct Case {
        const char* name;
        PlumePoint p1, p2, p3, p4;
        uint32_t bottomLeft, bottomRight, topLeft, topRight; // surface corners, row 0 lowest
    };
    const Case cases[] = {
        {"upright", {-P, -P}, {P, -P}, {-P, P}, {P, P}, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
        {"turned half round", {P, P}, {-P, P}, {P, -P}, {-P, -P}, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000},
        {"mirrored", {P, -P}, {-P, -P}, {P, P}, {-P, P}, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x0000FF},
    };
    ASSERT_EQ(InitRenderGlobals(), 1);
    Picture pic;
    for (const Case& c : cases) {
        for (int perspective : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << (perspective ? " perspective" : " affine"));
            MemoryRegion s(0, 32);
            ASSERT_EQ(s.Create(nullptr, {0, 0, 40, 40}), 1);
            s.SetPerspective(perspective);
            s.BeginDraw();
            s.SetBitmapFill(&pic.h, c.p1, c.p2, c.p3, c.p4, 1.0, 0, 0, 0);
            s.FillQuad({-P, -P}, {P, -P}, {P, P}, {-P, P});
            EXPECT_EQ(PixelAt(s, 5, 5), c.bottomLeft);
            EXPECT_EQ(PixelAt(s, 34, 5), c.bottomRight);
            EXPECT_EQ(PixelAt(s, 5, 34), c.topLeft);
            EXPECT_EQ(PixelAt(s, 34, 34), c.topRight);
        }
    }
}

TEST(SetBitmapFill, BrightnessThroughTheTables) {
    ASSERT_EQ(InitRenderGlobals(), 1);
    MemoryRegion s(1, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, 8, 8}), 1);
    s.BeginDraw();

    PalettePicture pal;
    pal.colour[0] = {200, 255, 100, 77};
    // 0.999 takes row 99 and grey 254.
    s.SetBitmapFill(&pal.h, {0, 0}, {P, 0}, {0, P}, {P, P}, 0.999, 1, 0x4004, 0);
    EXPECT_EQ(ScaledColourTable[0].rgbBlue, 198);
    EXPECT_EQ(ScaledColourTable[0].rgbGreen, 252);
    EXPECT_EQ(ScaledColourTable[0].rgbRed, 99);
    EXPECT_EQ(ScaledColourTable[0].rgbReserved, 0);
    EXPECT_EQ(PlumeCurrentState().bitmap.TintColour & 0xFFFFFF, 0xFEFEFEu);
    EXPECT_EQ(PlumeCurrentState().bitmap.SamplingMode, 1);
    EXPECT_EQ(PlumeCurrentState().bitmap.transparencyType,
              4); // the surface is see-through: flags carry 0x4004
    EXPECT_EQ(PlumeCurrentState().bitmap.amount, 64);

    Picture deep;
    s.transparency = 0;
    s.SetBitmapFill(&deep.h, {0, 0}, {P, 0}, {0, P}, {P, P}, 2.5, 0, 0x4004, 0);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(PlumeCurrentState().bitmap.ChannelTables[ch][255], 255) << ch; // clamped to 1: identity
    EXPECT_EQ(PlumeCurrentState().bitmap.transparencyType, 0); // opaque surface: the mode alone
    s.SetBitmapFill(&deep.h, {0, 0}, {P, 0}, {0, P}, {P, P}, 0.5, 0, 0, 0);
    EXPECT_EQ(PlumeCurrentState().bitmap.ChannelTables[1][255], 127);
}

} // namespace
