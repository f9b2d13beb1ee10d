// The drawing side of the render surfaces: the shared tables, the surface
// DIB, the geometry of presenting, and what the fills hand the renderer.
#include "base/rect.h"
#include "render/context.h"
#include "render/state.h"
#include "surface/dib.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the surface code without a window and compares what it leaves in tables, headers and the
// renderer's state with values worked out by hand. Tests of tables, palette and drawing use this
// fixture, so InitRenderGlobals runs before each of them and must keep returning 1 when called
// again; the DIB and geometry tests need no globals. Drawing tests create a MemoryRegion, let
// BeginDraw point the renderer at it, and then read PlumeCurrentState. Tables and renderer state
// are shared by the process, so no test may assume it runs first.
class Surface : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(InitRenderGlobals(), 1); }
};

TEST_F(Surface, BrightnessRows) {
    struct Case {
        int row, in, out;
    };
    // A row is a percentage and results are cut, not rounded: 50% of 255 is 127.5 and gives 127.
    // Row 29 with entry 100 expects 28 because 0.29 * 100 in double falls just under 29; exact
    // integer arithmetic would give 29 and fail here.
    const Case cases[] = {{100, 255, 255}, {100, 77, 77}, {50, 255, 127},
                          {29, 100, 28},   {0, 255, 0},   {99, 255, 252}};
    for (const Case& c : cases)
        EXPECT_EQ(BrightnessTable[c.row * 256 + c.in], c.out) << "row " << c.row << " entry " << c.in;
}

TEST_F(Surface, BlendTableIsBuiltOnceByTheFirstTransparentSurface) {
    MemoryRegion opaque(0, 32);
    ASSERT_EQ(opaque.Create(nullptr, {0, 0, 8, 8}), 1);
    if (!BlendTable) { // nothing transparent made yet in this process
        // This surface is gone at the end of the block, yet the table is used below, so the table
        // must outlive the surface that caused it to be built.
        MemoryRegion first(1, 32);
        ASSERT_EQ(first.Create(nullptr, {0, 0, 8, 8}), 1);
    }
    ASSERT_NE(BlendTable, nullptr);
    const int8_t* table = BlendTable;
    MemoryRegion second(1, 32);
    ASSERT_EQ(second.Create(nullptr, {0, 0, 8, 8}), 1);
    EXPECT_EQ(BlendTable, table);

    struct Case {
        int a, s, v;
    };
    // The value is a * s / 255 rounded to nearest, with the sign of s: 128 * 1 / 255 is 0.502 and
    // gives 1, while 127 gives 0.498 and so 0. Each row has 512 entries with s = 0 at offset 256,
    // so a = 128, s = -1 is read at 128 * 512 + 255.
    const Case cases[] = {{255, 255, 255}, {128, 1, 1}, {127, 1, 0}, {128, -1, -1}, {0, 200, 0}, {200, 0, 0}};
    for (const Case& c : cases) // bytes hold the value modulo 256, as the blends use them
        EXPECT_EQ(static_cast<uint8_t>(BlendTable[c.a * 512 + 256 + c.s]), static_cast<uint8_t>(c.v))
            << c.a << ", " << c.s;
    // The first entry of a row stands for s = -256, one beyond any difference of two bytes, and
    // holds 0 whatever the amount.
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(BlendTable[a * 512], 0);
}

TEST_F(Surface, SharedPaletteFollowsTheRenderersDefault) {
    const LOGPALETTE* def = PlumeGetDefaultPalette(0);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(SharedPalette.palVersion, 0x300);
    EXPECT_EQ(SharedPalette.palNumEntries, 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(SharedPalette.palPalEntry[i].peRed, def->palPalEntry[i].peRed);
        EXPECT_EQ(SharedPalette.palPalEntry[i].peBlue, def->palPalEntry[i].peBlue);
        // Flags are checked against a fixed value and not against the renderer's default.
        EXPECT_EQ(SharedPalette.palPalEntry[i].peFlags, PC_NOCOLLAPSE);
    }
}

// The surface's block and the renderer's row addressing follow one rule at
// every depth the renderer draws, odd widths included: the last row the
// renderer writes lies inside the block.
TEST(SurfaceDib, RowsAsTheRendererAddressesThem) {
    for (int depth : {1, 4, 8, 16, 32}) {
        for (int width : {1, 5, 9, 31, 33}) {
            SCOPED_TRACE(testing::Message() << depth << " bit, width " << width);
            BITMAPINFOHEADER* h = NewSurfaceDib(depth, width, 3);
            ASSERT_NE(h, nullptr);
            ASSERT_EQ(PlumeSelectTarget(h, DibBits(h), 0), 0);
            // Rows are padded to whole 32-bit words: 33 pixels of 1 bit need 5 bytes and take 8.
            EXPECT_EQ(uint32_t(PlumeCurrentState().stride), SurfaceStride(depth, width));
            EXPECT_EQ(h->biSizeImage, 3u * uint32_t(PlumeCurrentState().stride));
            // The two functions take their arguments in opposite order, and swapping them would
            // still compile.
            EXPECT_EQ(SurfaceStride(depth, width), DibStride(width, depth));
            FreeSurfaceDib(h);
        }
    }
}

TEST(SurfaceDib, LayoutWithSpareRow) {
    struct Case {
        int depth, width, height;
        uint32_t stride, colours;
    };
    // The 4-bit case has 5 pixels in 20 bits, so 3 bytes padded to 4. A surface of no width and no
    // height is still a valid block with its colour table.
    const Case cases[] = {{8, 10, 3, 12, 256}, {32, 5, 2, 20, 0}, {4, 5, 1, 4, 16}, {8, 0, 0, 0, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bit " << c.width << "x" << c.height);
        BITMAPINFOHEADER* h = NewSurfaceDib(c.depth, c.width, c.height);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biHeight, c.height); // bottom-up
        EXPECT_EQ(h->biPlanes, 1);
        // The spare row is allocated but not counted: the first case reports 36 bytes, while the
        // loop below reads 48.
        EXPECT_EQ(h->biSizeImage, c.stride * c.height);
        EXPECT_EQ(h->biXPelsPerMeter, 1000);
        EXPECT_EQ(h->biClrUsed, c.colours);
        EXPECT_EQ(h->biClrImportant, c.colours);
        EXPECT_EQ(SurfaceStride(c.depth, c.width), c.stride);
        EXPECT_EQ(DibBits(h), reinterpret_cast<uint8_t*>(h) + 40 + 4 * c.colours);
        // Zero-filled through the spare row above the image.
        const uint8_t* bits = DibBits(h);
        for (uint32_t i = 0; i < c.stride * (c.height + 1); ++i)
            ASSERT_EQ(bits[i], 0) << i;
        if (c.colours) {
            const RGBQUAD* t = DibColourTable(h);
            EXPECT_EQ(t[1].rgbRed, 0x80); // 800000: dark red
            EXPECT_EQ(t[1].rgbBlue, 0);
            EXPECT_EQ(t[12].rgbBlue, 0xFF);                   // 0000FF
            // The remainder keeps the index inside a 16-entry table, where the entry is compared
            // with itself.
            EXPECT_EQ(t[16 % c.colours].rgbRed, t[0].rgbRed); // repeated every 16
            // This overwrites the colour table in place with 16-bit indices, so the colour checks
            // have to come before it.
            SetIndexForm(h);
            const auto* words = reinterpret_cast<const uint16_t*>(t);
            for (uint32_t i = 0; i < c.colours; ++i)
                ASSERT_EQ(words[i], i);
        }
        FreeSurfaceDib(h);
    }
    EXPECT_EQ(NewSurfaceDib(8, -1, 10), nullptr);
    EXPECT_EQ(NewSurfaceDib(32, 100, 40000), nullptr); // beyond the rows the renderer addresses
    // The row size in bytes does not fit in 32 bits here, and must lead to a refusal instead of a
    // small wrapped allocation.
    EXPECT_EQ(NewSurfaceDib(32, 0x7FFFFFFF, 100), nullptr);
}

TEST(SurfaceDib, IndexFormLeavesMasksAlone) {
    struct {
        BITMAPINFOHEADER h;
        uint32_t masks[3];
    } dib{};
    dib.h.biSize = 40;
    dib.h.biBitCount = 16;
    dib.h.biCompression = BI_BITFIELDS;
    // With a count of 3 the masks could pass for a colour table. Writing indices 0 and 1 over the
    // first mask would turn it into 0x00010000.
    dib.h.biClrUsed = 3;
    dib.masks[0] = 0x7C00;
    dib.masks[1] = 0x03E0;
    dib.masks[2] = 0x001F;
    SetIndexForm(&dib.h);
    EXPECT_EQ(dib.masks[0], 0x7C00u);
    EXPECT_EQ(dib.masks[2], 0x001Fu);
}

TEST(Present, Geometry) {
    // Expected values are source x, source y, width, height, destination x and y. Dirty rows count
    // up from the bottom of the surface, window rows down from the top. For {5, 10, 7, 20},
    // columns widen to 4..8, and the destination is 7 + 4 = 11 and 9 + 50 - 20 = 39.
    struct Case {
        const char* name;
        bool null;
        Rect dirty;
        PresentGeometry expected;
    };
    // A 100 x 50 surface at (7, 9) in its window.
    const Case cases[] = {
        {"null copies everything", true, {}, {0, 0, 100, 50, 7, 9}},
        {"right <= left copies everything", false, {20, 5, 20, 30}, {0, 0, 100, 50, 7, 9}},
        {"top >= bottom copies everything", false, {0, 30, 10, 30}, {0, 0, 100, 50, 7, 9}},
        {"inverted copies everything", false, {40, 5, 10, 30}, {0, 0, 100, 50, 7, 9}},
        {"widened to groups of four, rows flipped", false, {5, 10, 7, 20}, {4, 10, 4, 10, 11, 39}},
        {"aligned stays", false, {8, 0, 16, 50}, {8, 0, 8, 50, 15, 9}},
        {"widening past the right edge", false, {97, 49, 100, 50}, {96, 49, 4, 1, 103, 9}},
        {"whole as a rectangle", false, {0, 0, 100, 50}, {0, 0, 100, 50, 7, 9}},
        {"odd right edge rounds up", false, {1, 0, 98, 1}, {0, 0, 100, 1, 7, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null needs its own flag, since an empty Rect would only test the empty-rectangle path
        // again.
        EXPECT_EQ(ComputePresentGeometry(100, 50, 7, 9, c.null ? nullptr : &c.dirty), c.expected);
    }
}

TEST_F(Surface, MemoryRegionCountsWhatTheWindowWouldShow) {
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {10, 20, 109, 70}), 1);
    EXPECT_EQ(*s.GetRect(), (Rect{0, 0, 99, 50}));
    EXPECT_EQ(s.originX, 10);
    const Rect edge{97, 0, 99, 2}; // widened to columns 96..99 of a 99-pixel row
    s.Present(&edge);
    EXPECT_EQ(s.presentedPixels, 3u * 2); // the widened column past the edge is clipped
    s.Present(nullptr);
    // The count adds up over calls: 6 from the edge, then 4950 for the whole surface.
    EXPECT_EQ(s.presentedPixels, 6u + 99u * 50u);
    ASSERT_EQ(s.presented.size(), 2u);
    EXPECT_EQ(s.presented[0].destX, 10 + 96);
    EXPECT_EQ(s.presented[0].destY, 20 + 48);
    // The transform puts scene (0, 0) on the centre: half the size in 2^-30 pixel.
    EXPECT_EQ(s.transform.a, 0x4000);
    EXPECT_EQ(s.transform.d, 0x4000);
    // The 64-bit type is needed, as 99 << 29 overflows 32 bits.
    EXPECT_EQ(s.transform.e, int64_t{99} << 29);
    EXPECT_EQ(s.transform.f, int64_t{50} << 29);
}

TEST_F(Surface, KindsAndDepths) {
    MemoryRegion deep(1, 32), palettised(1, 8);
    EXPECT_EQ(deep.transparency, 1);
    EXPECT_EQ(palettised.transparency, 0); // an 8-bit surface never draws see-through
    ASSERT_EQ(palettised.Create(nullptr, {0, 0, 9, 3}), 1);
    EXPECT_EQ(palettised.header->biBitCount, 8);
    EXPECT_EQ(palettised.Stride(), 12u);
    EXPECT_EQ(palettised.RealizePalette(), 0); // no window device to realise on
    EXPECT_EQ(palettised.perspective, 1);
    palettised.SetPerspective(0);
    EXPECT_EQ(palettised.perspective, 0);
    PlumeRegion base(0);
    // The base class has no surface of its own to make, so Create reports 0 where MemoryRegion
    // gives 1.
    EXPECT_EQ(base.Create(nullptr, {0, 0, 4, 4}), 0);
}

// The colour word and fill kind SetColour leaves in the renderer.
struct ColourCase {
    const char* name;
    int transparency; // the surface's setting
    uint8_t c[4];
    double brightness;
    // Blending needs both a nonzero argument and a transparent surface; with either one lacking,
    // the fill stays flat.
    int32_t arg;
    // From the high byte down: alpha, blue, green, red. Brightness scales the colours but not
    // alpha, so 200, 100, 51 at 0.5 become 0x64, 0x32, 0x19 under an unchanged 0x80.
    uint32_t word;
    int32_t kind;
};

TEST_F(Surface, SetColour) {
    const ColourCase cases[] = {
        {"half", 0, {200, 100, 51, 128}, 0.5, 0, 0x80193264, FillFlatColour},
        {"over one clamps", 0, {200, 100, 51, 128}, 1.15, 0, 0x803364C8, FillFlatColour},
        {"negative is black", 0, {200, 100, 51, 128}, -1, 0, 0x80000000, FillFlatColour},
        {"argument on an opaque surface", 0, {200, 100, 51, 128}, 1, 0x4004, 0x803364C8, FillFlatColour},
        {"no argument on a transparent surface", 1, {200, 100, 51, 128}, 1, 0, 0x803364C8, FillFlatColour},
        // Blend with amount 64 replacing the alpha byte.
        {"transparent", 1, {200, 100, 51, 128}, 1, 0x4004, 0x403364C8, FillBlend},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegion s(c.transparency, 32);
        ASSERT_EQ(s.Create(nullptr, {0, 0, 16, 16}), 1);
        s.BeginDraw();
        s.SetColour(c.c[0], c.c[1], c.c[2], c.c[3], c.brightness, c.arg);
        EXPECT_EQ(PlumeCurrentState().colourWord, c.word);
        EXPECT_EQ(PlumeCurrentState().FillKind, c.kind);
    }
}

TEST_F(Surface, BeginDrawSelectsTheSurface) {
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, 30, 20}), 1);
    s.BeginDraw();
    EXPECT_EQ(PlumeCurrentState().bits, s.bits);
    EXPECT_EQ(PlumeCurrentState().width, 30);
    EXPECT_EQ(PlumeCurrentState().height, 20);
    EXPECT_EQ(PlumeCurrentState().antialias, 1);
    EXPECT_EQ(PlumeCurrentState().Format16, Format555);
    EXPECT_EQ(PlumeCurrentState().matrix.e, s.transform.e);
    // A quad over the whole surface in scene units (origin at the centre) fills all of it.
    s.SetColour(255, 255, 255, 0, 1.0, 0);
    // Clears what earlier drawing marked, so the rectangle read back belongs to this quad alone.
    PlumeResetChangedRect();
    // Scene units are 16.16, and the scale 0x4000 takes them to 2^-30 pixel. The left edge gives
    // -(15 << 30) plus the offset 30 << 29, which is 0; the right edge gives pixel 30.
    const int32_t x = 15 << 16, y = 10 << 16;
    s.FillQuad({-x, -y}, {x, -y}, {x, y}, {-x, y});
    PlumeRect changed;
    PlumeGetChangedRect(&changed);
    EXPECT_EQ(changed.x0, 0);
    EXPECT_EQ(changed.y0, 0);
    EXPECT_EQ(changed.x1, 30);
    EXPECT_EQ(changed.y1, 20);
    const auto* px = static_cast<const uint8_t*>(s.bits);
    EXPECT_EQ(px[0], 255);
    // The last pixel of the last row, at byte 19 * 120 + 29 * 4 + 2 = 2398, shows that the fill
    // reaches the corner opposite px[0].
    EXPECT_EQ(px[s.Stride() * 19 + 29 * 4 + 2], 255);
}

} // namespace
