// Bitmap fills through the public operations: validation, the affine and
// projective set-ups, colour conversion, and the output stages of every
// target depth; plus a perspective picture compared with a stored frame.
#include "render/blendtables.h"
#include "render/palette.h"
#include "render/spans/bitmapoutput.h"
#include "render/state.h"
#include "tests/render/bitmap_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// Exercises the bitmap fill setters and checks them twice over: in the renderer's current state
// (fill kind, converted palette) and in the target's memory after a draw. Building a TestTarget
// selects it and sets the unit transform, so the target built last is the one drawn into; a fill
// is then set, a rectangle or quad drawn, and pixels compared with values worked out in the test.
// The blending tests share the renderer's BT and CBT tables for those values, and the last test
// compares a whole picture with a file. Code turns the last error into a small number by taking
// off the error base.
uint32_t Code() {
    return PlumeGetLastError() - PlumeErrorBase;
}

TEST(BitmapFillSetUp, ValidationOrderAndCodes) {
    TestTarget target(8, 8, 32);
    TestImage good(4, 4, 8);
    struct Case {
        const char* name;
        int width, height, bitCount, planes;
        bool nullHeader, nullBits, nullTable;
        // The low byte is the sampling mode and the next one the transparency type: 0x0D06 is type
        // 13 with mode 6.
        uint32_t flags;
        int code; // -1: accepted
    };
    // Rows with two faults pin which is reported: null bits with type 13 give code 0, not 4, and
    // type 13 with mode 6 gives 4, not 3. The accepted rows mark the limits, mode 5 and type 12,
    // and show that 32 bits on four planes pass where 16 bits do not.
    const Case cases[] = {
        {"null header", 4, 4, 8, 1, true, false, false, 0, 0},
        {"24 bits on two planes", 4, 4, 24, 2, false, false, false, 0, 0},
        {"2 bits", 4, 4, 2, 1, false, false, false, 0, 0},
        {"16 bits on four planes", 4, 4, 16, 4, false, false, false, 0, 0},
        {"32 bits on four planes", 4, 4, 32, 4, false, false, false, 0, -1},
        {"null bits before a bad type", 4, 4, 8, 1, false, true, false, 0x0D00, 0},
        {"zero width", 0, 4, 8, 1, false, false, false, 0, 0},
        {"negative height", 4, -4, 8, 1, false, false, false, 0, 0},
        {"too tall for the row table", 4, 40000, 1, 1, false, false, false, 0, 0},
        {"type 13 before mode 6", 4, 4, 8, 1, false, false, false, 0x0D06, 4},
        {"mode 6", 4, 4, 8, 1, false, false, false, 0x0C06, 3},
        {"palettised without its colour table", 4, 4, 8, 1, false, false, true, 0, 5},
        {"deep image needs no colour table", 4, 4, 24, 1, false, false, true, 0x0C05, -1},
    };
    for (const Case& c : cases) {
        // The image is built with sizes of at least 1, because TestImage allocates stride times
        // height and a negative height would turn into a huge size. The case's own sizes go into
        // the header afterwards.
        TestImage im(c.width > 0 ? c.width : 1, c.height > 0 ? c.height : 1, c.bitCount, c.planes);
        im.h.biWidth = c.width;
        im.h.biHeight = c.height;
        // Start from a valid fill: a failing call must leave none current.
        ASSERT_EQ(SetAffine(good, 0, 0, 0, 4, 0, 0, 4), 0);
        // Form 0 is the affine setter, form 1 the perspective one; both must give the same verdict
        // and code.
        for (int form = 0; form < 2; ++form) {
            const BITMAPINFOHEADER* h = c.nullHeader ? nullptr : &im.h;
            const void* bits = c.nullBits ? nullptr : im.bits.data();
            const RGBQUAD* table = c.nullTable ? nullptr : im.Table();
            const int rc = form == 0 ? PlumeSetBitmapFill(h, bits, c.flags, At(0, 0), At(4, 0), At(0, 4), 0,
                                                          table, nullptr, nullptr, nullptr, nullptr, 0)
                                     : PlumeSetPerspectiveBitmapFill(h, bits, c.flags, At(0, 0), At(4, 0),
                                                                     At(4, 4), At(0, 4), 0, table, nullptr,
                                                                     nullptr, nullptr, nullptr, 0);
            if (c.code < 0) {
                EXPECT_EQ(rc, 0) << c.name;
                // The two forms end in different bitmap kinds, so the check accepts any kind from
                // the affine one upward.
                EXPECT_GE(PlumeCurrentState().FillKind, FillAffineBitmap) << c.name;
            } else {
                EXPECT_EQ(rc, -1) << c.name;
                EXPECT_EQ(Code(), uint32_t(c.code)) << c.name << " form " << form;
                EXPECT_EQ(PlumeCurrentState().FillKind, FillNone) << c.name;
            }
        }
    }
}

// Origin (0, 0), width point (W, 0), height point (0, H): pixel (x, y) takes
// texel (x, y), through the palette or the channel tables.
TEST(BitmapFillSetUp, AffineOneToOneCopy) {
    for (int bitCount : {8, 24}) {
        TestTarget target(13, 7, 32);
        TestImage im(13, 7, bitCount);
        // Neighbouring bytes differ by 7 and rows by 31, so a fetch that is off by one texel or
        // row gives another value.
        for (int y = 0; y < 7; ++y)
            for (int i = 0; i < im.stride; ++i)
                im.Row(y)[i] = static_cast<uint8_t>(y * 31 + i * 7);
        ASSERT_EQ(SetAffine(im, 0, 0, 0, 13, 0, 0, 7), 0);
        EXPECT_EQ(PlumeCurrentState().FillKind, FillAffineBitmap);
        ASSERT_EQ(FillRectPixels(0, 0, 13, 7), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const uint8_t* t = im.Row(y) + (bitCount == 8 ? x : 3 * x);
                // At 8 bits the reserved byte lands in the top byte, so all 32 bits are compared.
                // Pixel (2, 1) holds 31 + 14 = 45, whose entry is blue 45, green 210, red 59,
                // reserved 0x77, hence 0x773BD22D. A 24-bit texel has no fourth byte, and the top
                // one is masked off.
                const uint32_t want = bitCount == 8 ? im.Entry(*t) : uint32_t(t[0] | t[1] << 8 | t[2] << 16);
                EXPECT_EQ(target.Pixel32(x, y) & (bitCount == 8 ? 0xFFFFFFFF : 0x00FFFFFF), want)
                    << bitCount << " bits at " << x << ", " << y;
            }
    }
}

TEST(BitmapFillSetUp, ColourTablesAndChannelTables) {
    TestTarget target(16, 1, 32);
    uint8_t half[256], inverse[256];
    for (int i = 0; i < 256; ++i)
        half[i] = static_cast<uint8_t>(i / 2), inverse[i] = static_cast<uint8_t>(255 - i);
    // A 4-bit image converts exactly its 16 entries, through B, G, R, A.
    TestImage im4(16, 1, 4);
    // The high half of a byte is the left pixel, so the bytes run 0x01, 0x23 up to 0xEF and pixel
    // x holds index x.
    for (int i = 0; i < 8; ++i)
        im4.Row(0)[i] = static_cast<uint8_t>((2 * i) << 4 | (2 * i + 1));
    // The tables are passed red first: red is halved, green inverted, blue left as it is for want
    // of a table, and the reserved byte halved.
    ASSERT_EQ(PlumeSetBitmapFill(&im4.h, im4.bits.data(), 0, At(0, 0), At(16, 0), At(0, 1), 0, im4.Table(),
                                 half, inverse, nullptr, half, 0),
              0);
    for (int i = 0; i < 256; ++i) {
        // The image has just 16 entries, so higher indices read entry 0 to stay in range and
        // expect 0 instead. Entry 3 is blue 3, green 252, red 21, reserved 0x59, which converts to
        // 0x2C0A0303.
        const RGBQUAD& q = im4.palette[i < 16 ? i : 0];
        const uint32_t want = i < 16 ? uint32_t(q.rgbBlue | (255 - q.rgbGreen) << 8 | (q.rgbRed / 2) << 16 |
                                                (q.rgbReserved / 2) << 24)
                                     : 0;
        EXPECT_EQ(PlumeCurrentState().bitmap.SourcePalette[i], want) << i;
    }
    ASSERT_EQ(FillRectPixels(0, 0, 16, 1), 0);
    // The pixels equal the converted palette, so the channel tables must not be applied a second
    // time while drawing.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(target.Pixel32(x, 0), PlumeCurrentState().bitmap.SourcePalette[x]) << x;
    // A deep image maps red through R, green through G, blue through B.
    TestImage im24(1, 1, 24);
    im24.Row(0)[0] = 200, im24.Row(0)[1] = 100, im24.Row(0)[2] = 50; // blue, green, red
    ASSERT_EQ(PlumeSetBitmapFill(&im24.h, im24.bits.data(), 0, At(0, 0), At(16, 0), At(0, 1), 0, nullptr,
                                 half, inverse, half, nullptr, 0),
              0);
    ASSERT_EQ(FillRectPixels(0, 0, 1, 1), 0);
    // Blue 200 / 2 = 100, green 255 - 100 = 155, red 50 / 2 = 25.
    EXPECT_EQ(target.Pixel32(0, 0) & 0xFFFFFF, uint32_t(100 | 155 << 8 | 25 << 16));
}

// Rectangles, parallelograms (also off the pixel grid, where den is only
// rounding noise) and trapezoids with horizontal sides are kind 21; others 20.
TEST(BitmapFillSetUp, PerspectiveKinds) {
    TestTarget target(64, 64, 32);
    TestImage im(8, 8, 8);
    struct Case {
        const char* name;
        double p[4][2];
        int kind;
    };
    // A parallelogram has p0 + p2 = p1 + p3: (2, 3) + (50, 39) and (40, 9) + (12, 33) both give
    // (52, 42), and moving p2 to x = 45 breaks it. With horizontal top and bottom the projective
    // divisor depends on y alone, so it is constant along a scanline; with vertical sides it
    // changes with x.
    const Case cases[] = {
        {"axis-aligned rectangle", {{2, 3}, {40, 3}, {40, 30}, {2, 30}}, FillFourPointAffineBitmap},
        {"parallelogram", {{2, 3}, {40, 9}, {50, 39}, {12, 33}}, FillFourPointAffineBitmap},
        {"parallelogram off the grid",
         {{2.3, 3.7}, {40.1, 9.45}, {50.1 + 0.6, 39.45 + 0.6}, {12.3 + 0.6, 33.7 + 0.6}},
         FillFourPointAffineBitmap},
        {"trapezoid, horizontal top and bottom",
         {{2, 3}, {40, 3}, {30, 30}, {10, 30}},
         FillFourPointAffineBitmap},
        {"general quadrilateral", {{2, 3}, {40, 9}, {45, 39}, {12, 33}}, FillPerspectiveBitmap},
        {"trapezoid with vertical sides", {{2, 3}, {40, 10}, {40, 25}, {2, 30}}, FillPerspectiveBitmap},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetPerspective(im, 0, At(c.p[0][0], c.p[0][1]), At(c.p[1][0], c.p[1][1]),
                                 At(c.p[2][0], c.p[2][1]), At(c.p[3][0], c.p[3][1])),
                  0);
        EXPECT_EQ(PlumeCurrentState().FillKind, c.kind) << c.name;
    }
}

// Corners 0..3 receive image corners (0, 0), (W, 0), (W, H), (0, H): the
// pixels just inside each corner show that corner's texel, for both kinds.
TEST(BitmapFillSetUp, PerspectiveCornersLandOnImageCorners) {
    TestImage im(2, 2, 8);
    im.Row(0)[0] = 1, im.Row(0)[1] = 2, im.Row(1)[0] = 3, im.Row(1)[1] = 4;
    // In order: a rectangle, a trapezoid with horizontal sides, and a general quadrilateral, so
    // both fill kinds are met.
    const double quads[3][4][2] = {{{4, 4}, {60, 4}, {60, 44}, {4, 44}},
                                   {{4, 4}, {60, 4}, {48, 44}, {14, 44}},
                                   {{4, 4}, {60, 10}, {50, 50}, {8, 40}}};
    for (const auto& q : quads) {
        // A new target for each quad, so pixels of the previous one cannot pass for a result.
        TestTarget target(64, 64, 32);
        ASSERT_EQ(SetPerspective(im, 0, At(q[0][0], q[0][1]), At(q[1][0], q[1][1]), At(q[2][0], q[2][1]),
                                 At(q[3][0], q[3][1])),
                  0);
        ASSERT_EQ(
            FillQuad(At(q[0][0], q[0][1]), At(q[1][0], q[1][1]), At(q[2][0], q[2][1]), At(q[3][0], q[3][1])),
            0);
        // Corners go round the quad while texels are numbered row by row, so corner 2, the image's
        // (W, H), shows texel 4 and corner 3 shows texel 3.
        const int texel[4] = {1, 2, 4, 3};
        for (int k = 0; k < 4; ++k) {
            // Two pixels toward the centre from the corner.
            const double cx = (q[0][0] + q[1][0] + q[2][0] + q[3][0]) / 4,
                         cy = (q[0][1] + q[1][1] + q[2][1] + q[3][1]) / 4;
            // The probe lies a tenth of the way from the corner to the mean of the four. For the
            // rectangle's corner 0 that is (4 + 2.8, 4 + 2), pixel (6, 6).
            const int x = static_cast<int>(q[k][0] + (cx - q[k][0]) * 0.1),
                      y = static_cast<int>(q[k][1] + (cy - q[k][1]) * 0.1);
            EXPECT_EQ(target.Pixel32(x, y), im.Entry(texel[k]))
                << "corner " << k << " kind " << PlumeCurrentState().FillKind;
        }
    }
}

// Under a rotating, scaling transform an exact parallelogram's den comes out
// as rounding noise above 1e-8 (here about 7e-8); taken as kind 20 its
// partial fractions cancel to garbage (u = -128 at the centre of a 100-wide
// image). It must be kind 21 and map its quarters onto the image's.
TEST(BitmapFillSetUp, ParallelogramUnderARotatingTransform) {
    TestTarget target(200, 200, 32);
    const PlumeMatrix m{0x3A5F, 0x0F13, -0x0E77, 0x3B21, 0, 0};
    // Must follow the target's constructor, which sets the unit matrix.
    PlumeSetMatrix(&m);
    const PlumePoint u0{11347457, 11231074}, u1{10239581, 5922256}, u3{11207254, 2489083};
    // Worked out in whole user units, so the shape is an exact parallelogram before the transform;
    // any deviation comes from the arithmetic in the set-up.
    const PlumePoint u2{u1.x + u3.x - u0.x, u1.y + u3.y - u0.y};
    TestImage im(2, 2, 8);
    im.Row(0)[0] = 1, im.Row(0)[1] = 2, im.Row(1)[0] = 3, im.Row(1)[1] = 4;
    ASSERT_EQ(SetPerspective(im, 0, u0, u1, u2, u3), 0);
    EXPECT_EQ(PlumeCurrentState().FillKind, FillFourPointAffineBitmap);
    ASSERT_EQ(FillQuad(u0, u1, u2, u3), 0);
    auto device = [&](double s, double t) { // image fractions to device pixels
        const double x = u0.x + s * (u1.x - u0.x) + t * (u3.x - u0.x),
                     y = u0.y + s * (u1.y - u0.y) + t * (u3.y - u0.y);
        // A matrix entry times a 16.16 coordinate carries 2^30 for one pixel, hence the divisor.
        // The cast truncates to the pixel that holds the point.
        return std::pair<int, int>(static_cast<int>((m.a * x + m.c * y) / 1073741824.0),
                                   static_cast<int>((m.b * x + m.d * y) / 1073741824.0));
    };
    const int texel[2][2] = {{1, 2}, {3, 4}};
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 2; ++s) {
            // Fractions 0.25 and 0.75 are the middles of the texels of a 2 by 2 image, well away
            // from where they meet.
            const auto [x, y] = device(0.25 + 0.5 * s, 0.25 + 0.5 * t);
            EXPECT_EQ(target.Pixel32(x, y), im.Entry(texel[t][s])) << "quarter " << s << ", " << t;
        }
}

TEST(BitmapFillSetUp, OutsideTheImageClampOrBorder) {
    TestImage im(2, 1, 8);
    im.Row(0)[0] = 5, im.Row(0)[1] = 6;
    for (int mode : {SampleClamp, SampleBorder}) {
        TestTarget target(8, 3, 32);
        // The image covers pixels 3 and 4 of row 1. The tint keeps red in its low byte while a
        // 32-bit pixel keeps blue there, so 0x00332211 is expected as 0x00112233.
        ASSERT_EQ(SetAffine(im, mode, 3, 1, 5, 1, 3, 2, 0x00332211), 0);
        ASSERT_EQ(FillRectPixels(0, 0, 8, 3), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 3 && x < 5 && y == 1;
                // The image is one row high, so under clamping the column alone decides: up to x =
                // 3 the left texel 5, beyond it the right texel 6, in each row.
                uint32_t want = mode == SampleBorder && !inside ? 0x00112233u : im.Entry(x <= 3 ? 5 : 6);
                EXPECT_EQ(target.Pixel32(x, y), want) << "mode " << mode << " at " << x << ", " << y;
            }
    }
}

// Collinear anchors fill with the tint, opaque even for types 4-6.
TEST(BitmapFillSetUp, DegenerateAffineFillsWithTheTint) {
    TestTarget target(4, 4, 32, false, 0x10);
    TestImage im(4, 4, 8);
    // Width point (4, 4) and height point (2, 2) lie on one line through the origin, so the
    // determinant 4 * 2 - 4 * 2 is 0. The call still succeeds. The flags ask for type 4 with
    // amount 0x40.
    ASSERT_EQ(SetAffine(im, 0x4004 << 8, 0, 0, 4, 4, 2, 2, 0x00405060), 0);
    // A kind below the bitmap ones shows that the image has been dropped for a plain colour.
    EXPECT_LT(PlumeCurrentState().FillKind, FillAffineBitmap);
    ASSERT_EQ(FillRectPixels(0, 0, 4, 4), 0);
    // The target starts at 0x10 in each byte, so a blend with amount 0x40 would give another value
    // than the bare tint.
    EXPECT_EQ(target.Pixel32(1, 2) & 0xFFFFFF, 0x00605040u);
}

// ---------------------------------------------------------------- 32-bit transparency

uint32_t Mix(int type, uint32_t s, uint32_t d, int amount) {
    // Types 1 to 3 take the amount from the sample's top byte, 4 to 6 from the flags. A higher
    // amount means more of the target shows through.
    const int a = type <= 3 ? static_cast<int>(s >> 24) : amount;
    // The target's top byte passes through unchanged.
    uint32_t out = d & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        int o;
        // Types 1 and 4, 2 and 5, 3 and 6 share a formula. Reading BT(a, b) as about a * b / 255,
        // the first moves from sample to target by the amount, the second multiplies the target by
        // a sample faded towards white, and the third screens it with a sample faded towards
        // black. At amount 255 the three come out at about the target itself.
        switch ((type - 1) % 3) {
        case 0:
            o = sc + BT(a, dc - sc);
            break;
        case 1:
            o = BT(dc, sc - BT(a, sc - 255));
            break;
        default:
            o = dc - BT(BT(sc, 255 - a), dc - 255);
            break;
        }
        out |= uint32_t(o) << shift;
    }
    return out;
}

TEST(BitmapOutput32, TransparencyTypesOneToSix) {
    // Indices 40, 100, 160 and 220 have reserved bytes 114, 62, 250 and 134, so types 1 to 3 see a
    // different amount at each pixel.
    TestImage im(4, 1, 8);
    for (int i = 0; i < 4; ++i)
        im.Row(0)[i] = static_cast<uint8_t>(40 + 60 * i);
    // Black, white and two colours, with a different top byte in each to show that it survives the
    // blend.
    const uint32_t background[4] = {0x11000000, 0x22FFFFFF, 0x33804020, 0x4410A0F0};
    for (int type = 1; type <= 6; ++type) {
        TestTarget target(4, 1, 32);
        for (int x = 0; x < 4; ++x)
            target.Pixel32(x, 0) = background[x];
        // The amount sits above the type: 0x400000 is amount 0x40 in bits 16 to 23. Types 1 to 3
        // are given it too and must go by the sample instead.
        ASSERT_EQ(SetAffine(im, uint32_t(type) << 8 | 0x400000, 0, 0, 4, 0, 0, 1), 0);
        ASSERT_EQ(FillRectPixels(0, 0, 4, 1), 0);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.Pixel32(x, 0), Mix(type, im.Entry(im.Row(0)[x]), background[x], 0x40))
                << "type " << type << " pixel " << x;
    }
    // Type 4, amount 64 over black: about three quarters image.
    TestImage white(1, 1, 24);
    std::fill(white.bits.begin(), white.bits.end(), 200);
    TestTarget target(1, 1, 32);
    ASSERT_EQ(SetAffine(white, 0x4004 << 8, 0, 0, 1, 0, 0, 1), 0);
    ASSERT_EQ(FillRectPixels(0, 0, 1, 1), 0);
    // Over black the target's share adds nothing, so each channel is 200 less about 200 * 64 /
    // 255, near 150.
    EXPECT_EQ(target.Pixel32(0, 0), uint32_t(0x010101 * (200 + BT(64, -200))));
}

// A right edge at x = 5.5 gives column 5 coverage 15: the plain merge and
// the anti-aliased blend weight the sample by it.
TEST(BitmapOutput32, AntialiasedEdgeWeightsBySampleCoverage) {
    TestImage im(1, 1, 24);
    im.Row(0)[0] = 250, im.Row(0)[1] = 120, im.Row(0)[2] = 10;
    // s is the texel above as a pixel: red 10, green 120, blue 250.
    const uint32_t s = 0x000A78FA, d = 0x00204060;
    for (int type : {0, 4}) {
        TestTarget target(8, 4, 32, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                target.Pixel32(x, y) = d;
        ASSERT_EQ(SetAffine(im, uint32_t(type) << 8 | 0x400000, 0, 0, 8, 0, 0, 4), 0);
        ASSERT_EQ(FillQuad(At(1, 0), At(5.5, 0), At(5.5, 4), At(1, 4)), 0);
        uint32_t want = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
            // Type 0 moves the target towards the sample by the coverage alone. For type 4 the
            // coverage first scales the sample's share, 255 - 0x40 = 191, and the product then
            // weights the difference.
            const int o = type == 0 ? dc - CBT(15, dc - sc) : dc - BT(CBT(15, 255 - 0x40), dc - sc);
            want |= uint32_t(o) << shift;
        }
        // Row 2 lies inside the quad, so the right edge is the sole cause of partial coverage
        // there.
        EXPECT_EQ(target.Pixel32(5, 2) & 0xFFFFFF, want) << "type " << type;
        EXPECT_EQ(target.Pixel32(6, 2), d) << "coverage 0 leaves the pixel";
    }
}

// ---------------------------------------------------------------- 8-bit

struct Palette8 {
    // Sets the default palette on construction and puts nothing back at the end of the scope. It
    // has to come before the fills, whose expected bytes are read from StdToPalette.
    Palette8() { PlumeSetPalette(PlumeGetDefaultPalette(0)); }
};

TEST(BitmapOutput8, GreysThroughTheRampColoursThroughTheShiftedMatrix) {
    Palette8 palette;
    static const int D[4][4] = {{16, 3, 13, 0}, {7, 12, 4, 9}, {14, 1, 15, 2}, {5, 10, 6, 11}};
    static const int Tp[4][4] = {{49, 11, 39, 1}, {23, 36, 14, 27}, {43, 4, 46, 7}, {17, 30, 20, 33}};
    for (const uint32_t colour : {0x808080u, 0x3C3C3Cu, 0x8000C0u, 0x19E633u}) {
        // The quad's edges lie on pixel boundaries, so the antialiased and the plain path must
        // give the same bytes.
        for (bool antialias : {false, true}) {
            TestTarget target(8, 8, 8, antialias);
            TestImage im(1, 1, 24);
            im.Row(0)[0] = colour & 0xFF, im.Row(0)[1] = (colour >> 8) & 0xFF, im.Row(0)[2] = colour >> 16;
            ASSERT_EQ(SetAffine(im, 0x4004 << 8, 0, 0, 8, 0, 0, 8), 0); // transparency is ignored at 8 bits
            ASSERT_EQ(FillQuad(At(0, 0), At(8, 0), At(8, 8), At(0, 8)), 0);
            const int r = colour >> 16, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    int want;
                    if (r == g && g == b) {
                        // The grey ramp follows the 216 entries of the colour cube. For 0x80 the
                        // sum is 256 + D: a D of 15 or less gives step 15, and the one cell
                        // holding 16 reaches 272 / 17 = 16.
                        want = PlumeCurrentState().StdToPalette[216 + (2 * r + D[y % 4][x % 4]) / 17];
                    } else {
                        // Six levels, 51 apart, with the matrix deciding how values between them
                        // round. For 0xC0 = 192 a cell of 12 or more reaches 204 and level 4; the
                        // four cells below 12 stay at level 3.
                        auto level = [&](int c) { return std::min(5, (c + Tp[y % 4][x % 4]) / 51); };
                        // Red counts in ones, green in sixes and blue in thirty-sixes, giving
                        // indices 0 to 215.
                        want = PlumeCurrentState().StdToPalette[level(r) + 6 * level(g) + 36 * level(b)];
                    }
                    EXPECT_EQ(target.Byte(x, y), want) << std::hex << colour << " at " << x << ", " << y;
                }
        }
    }
}

// ---------------------------------------------------------------- 16-, 4- and 1-bit

TEST(BitmapOutputShallow, OwnConversionsPerDepth) {
    TestImage im(1, 1, 24);
    const uint8_t bgr[3] = {51, 200, 255};
    std::memcpy(im.Row(0), bgr, 3);
    for (bool antialias : {false, true}) {
        TestTarget t16(4, 2, 16, antialias);
        ASSERT_EQ(SetAffine(im, 0, 0, 0, 4, 0, 0, 2), 0);
        ASSERT_EQ(FillQuad(At(0, 0), At(4, 0), At(4, 2), At(0, 2)), 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // The dither cell repeats every two pixels in both directions; the loops visit one
                // 2 by 2 block, so no modulo is needed.
                const int cell = x + 2 * y;
                // TestTarget selects layout 2, which has five bits a field with red at bit 10 and
                // green at bit 5.
                const uint16_t want = uint16_t(Dither16[1][cell][255] << 10 | Dither16[1][cell][200] << 5 |
                                               Dither16[1][cell][51]);
                EXPECT_EQ(t16.Word(x, y), want) << "5-5-5 cell " << cell << " aa " << antialias;
            }
    }
    struct Case {
        int bitCount;
        uint8_t value; // byte of the image (grey)
        uint8_t expected;
    };
    for (const Case c : {Case{4, 255, 0xFF}, Case{4, 0, 0x00}, Case{1, 255, 0xFF}, Case{1, 0, 0x00}}) {
        // The start value 0x5A is neither 0x00 nor 0xFF, so a byte left undrawn fails.
        TestTarget target(8, 4, c.bitCount, false, 0x5A);
        TestImage grey(1, 1, 24);
        std::fill(grey.bits.begin(), grey.bits.end(), c.value);
        ASSERT_EQ(SetAffine(grey, 0, 0, 0, 8, 0, 0, 4), 0);
        ASSERT_EQ(FillRectPixels(0, 0, 8, 4), 0);
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < c.bitCount; ++i)
                EXPECT_EQ(target.Byte(i, y), c.expected) << c.bitCount;
    }
    // Pure red on 4 bits is the bright red of the display colours.
    TestTarget t4(2, 1, 4, true);
    TestImage red(1, 1, 24);
    red.Row(0)[2] = 255;
    ASSERT_EQ(SetAffine(red, 0, 0, 0, 2, 0, 0, 1), 0);
    ASSERT_EQ(FillQuad(At(0, 0), At(2, 0), At(2, 1), At(0, 1)), 0);
    // Both pixels share the byte, each with colour index 9.
    EXPECT_EQ(t4.Byte(0, 0), 0x99);
}

// Each 16-bit layout puts full red, green and blue in its own fields.
TEST(BitmapOutputShallow, SixteenBitLayouts) {
    struct Case {
        int layout;
        uint16_t red, green, blue;
    };
    // The masks give 5-6-5, 6-5-5, 5-5-5 and 6-6-4 bits for red, green and blue. A full channel
    // must set its own field completely and leave no bit in the others.
    const Case cases[] = {{0, 0xF800, 0x07E0, 0x001F},
                          {1, 0xFC00, 0x03E0, 0x001F},
                          {2, 0x7C00, 0x03E0, 0x001F},
                          {3, 0xFC00, 0x03F0, 0x000F}};
    for (const Case& c : cases) {
        TestImage im(3, 1, 24);
        const uint8_t bgr[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0}; // red, green, blue texels
        std::memcpy(im.Row(0), bgr, 9);
        TestTarget target(3, 1, 16);
        // The constructor has selected the target with layout 2, so it is selected again with the
        // layout under test, and the matrix is set after that as in TestTarget::Select.
        PlumeSelectTarget(&target.h, target.bits.data(), c.layout);
        const PlumeMatrix unit{0x4000, 0, 0, 0x4000, 0, 0};
        PlumeSetMatrix(&unit);
        ASSERT_EQ(SetAffine(im, 0, 0, 0, 3, 0, 0, 1), 0);
        ASSERT_EQ(FillRectPixels(0, 0, 3, 1), 0);
        EXPECT_EQ(target.Word(0, 0), c.red) << "layout " << c.layout;
        EXPECT_EQ(target.Word(1, 0), c.green) << "layout " << c.layout;
        EXPECT_EQ(target.Word(2, 0), c.blue) << "layout " << c.layout;
    }
}

// ---------------------------------------------------------------- reference frame

// A 4-bit picture on a rotated, perspective quad, anti-aliased, 32-bit; the
// frame is compared byte for byte with the one stored in the test data.
// PAVO_UPDATE_FRAMES=1 rewrites the stored frame instead.
TEST(BitmapFrame, RotatedPerspectivePicture) {
    TestImage im(37, 29, 4);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
            // The checks add 0 or 8 and the ramp 0 to 7, so v stays within a 4-bit index. Pixel
            // (7, 0) gets 8 + 21 % 8 = 13.
            const int v = ((x / 6 + y / 6) % 2) * 8 + (x * 3 + y) % 8; // checks with a diagonal ramp
            uint8_t& b = im.Row(y)[x / 2];
            // Even columns go to the high half of the byte and odd ones to the low half, each
            // keeping the half already written.
            b = static_cast<uint8_t>(x % 2 ? (b & 0xF0) | v : (b & 0x0F) | v << 4);
        }
    for (int i = 0; i < 16; ++i)
        im.palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 12), uint8_t(i < 8 ? 40 : 230), 0};
    // Pixel (0, 0) has index 0, as both the check term and the ramp are 0 there.
    im.palette[0] = {0, 0, 255, 0}; // red corner texel marks the image origin
    TestTarget target(96, 72, 32, true, 0x18);
    const PlumePoint c[4] = {At(14.3, 10.6), At(83.7, 20.2), At(70.1, 63.4), At(22.8, 55.9)};
    ASSERT_EQ(PlumeSetPerspectiveBitmapFill(&im.h, im.bits.data(), SampleClamp, c[0], c[1], c[2], c[3],
                                            0x00FFFFFF, im.Table(), nullptr, nullptr, nullptr, nullptr, 0),
              0);
    // Stops the test if the quad was taken for the affine kind, since the frame is meant to go
    // through the perspective path.
    ASSERT_EQ(PlumeCurrentState().FillKind, FillPerspectiveBitmap);
    ASSERT_EQ(FillQuad(c[0], c[1], c[2], c[3]), 0);
    // The test data sit beside this file.
    std::string here = __FILE__;
    // Keeps the directory with its slash. With no slash in the path, npos + 1 wraps to 0, the
    // whole string is erased and the data path becomes relative.
    here.erase(here.find_last_of('/') + 1);
    const std::string stored = here + "data/bitmap_projective.bmp";
    const std::string written = ::testing::TempDir() + "bitmap_projective.bmp";
    // Writes the currently selected target, so no other target may be selected between the fill
    // and this call.
    ASSERT_EQ(PlumeWriteTargetBmp(written.c_str()), 0);
    // The comparison below still runs, now against the file just written.
    if (std::getenv("PAVO_UPDATE_FRAMES")) {
        ASSERT_EQ(PlumeWriteTargetBmp(stored.c_str()), 0);
    }
    // A file that cannot be opened reads as an empty string, which the check on want reports as
    // missing.
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string want = slurp(stored), got = slurp(written);
    ASSERT_FALSE(want.empty()) << "missing " << stored;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files into the log.
    EXPECT_TRUE(want == got) << "frame differs from " << stored << "; see " << written;
}

} // namespace
