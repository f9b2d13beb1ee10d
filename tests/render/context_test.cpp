// Target selection, transform, clip, changed box, rectangle fill and the
// error convention.
#include "render/state.h"
#include "render_fixture.h"

namespace {

using namespace rendertest;

// Drives the render context through its public calls and compares the stored state, the clip and
// changed boxes, or the pixels with values worked out by hand. A test selects a target, usually
// through TestTarget, then sets matrix, clip and colour, fills, and reads the results back. That
// order matters: selecting a target installs its own matrix and clip and leaves no fill set.
// Failing calls return -1 and leave a code to be read afterwards, so each failure is checked in
// two steps.
TEST(SelectTarget, RefusesBadHeadersWithTheirCodes) {
    struct Case {
        const char* what;
        uint16_t planes, bitCount;
        uint32_t code;
    } cases[] = {{"24-bit", 1, 24, PlumeErrBadBitmap},
                 {"two planes", 2, 8, PlumeErrBadBitmap},
                 {"zero bits", 1, 0, PlumeErrBadBitmap},
                 {"2-bit", 1, 2, PlumeErrBadBitmap}};
    uint8_t bits[64];
    for (const Case& c : cases) {
        BITMAPINFOHEADER h{};
        h.biWidth = 4;
        h.biHeight = 4;
        h.biPlanes = c.planes;
        h.biBitCount = c.bitCount;
        EXPECT_EQ(PlumeSelectTarget(&h, bits, 2), -1) << c.what;
        EXPECT_EQ(PlumeGetLastError(), PlumeErrorBase + c.code) << c.what;
    }
    EXPECT_EQ(PlumeSelectTarget(nullptr, bits, 2), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNullArgument);
}

TEST(SelectTarget, SetsDepthStrideClipAndResets) {
    struct Case {
        int bitCount, width;
        // Rows are padded to whole 32-bit words: 33 pixels of 1 bit need two words, so 8 bytes,
        // and 9 pixels of 4 bits are 36 bits, again 8 bytes.
        int32_t depth, stride;
    } cases[] = {{1, 33, Depth1Bit, 8},  {4, 9, Depth4Bit, 8},    {8, 5, Depth8Bit, 8},
                 {16, 3, Depth16Bit, 8}, {32, 3, Depth32Bit, 12}, {8, 640, Depth8Bit, 640}};
    for (const Case& c : cases) {
        TestTarget t(c.width, 7, c.bitCount);
        EXPECT_EQ(PlumeCurrentState().DepthClass, c.depth) << c.bitCount;
        EXPECT_EQ(PlumeCurrentState().stride, c.stride) << c.bitCount;
        EXPECT_EQ(t.stride, c.stride);
        PlumeRect clip;
        PlumeGetClipRect(&clip);
        EXPECT_EQ(clip, (PlumeRect{0, 0, c.width, 7}));
        // The empty box is inverted, lowest corner at the maximum and highest at the minimum, so
        // the first fill replaces all four sides by plain min and max.
        EXPECT_EQ(ChangedRect(), (PlumeRect{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN}));
        EXPECT_EQ(PlumeCurrentState().FillKind, FillNone);
    }
}

TEST(SelectTarget, StoresFormat16SelectorAndForcesAliasedOneBit) {
    // 0, 1 and 3 are stored as given, while 4, 7 and -1 fall back to 2, so a selector outside the
    // range never reaches the state.
    for (auto [selector, stored] : {std::pair{0, 0}, {1, 1}, {3, 3}, {4, 2}, {7, 2}, {-1, 2}}) {
        TestTarget t(4, 4, 16, selector);
        EXPECT_EQ(PlumeCurrentState().Format16, stored) << selector;
    }
    TestTarget mono(8, 8, 1);
    PlumeSetAntialias(1);
    EXPECT_EQ(PlumeCurrentState().antialias, 0);
    // Selecting deep makes it the current target although mono is still in scope. A nonzero
    // request such as 5 is stored as 1.
    TestTarget deep(8, 8, 32);
    PlumeSetAntialias(5);
    EXPECT_EQ(PlumeCurrentState().antialias, 1);
}

TEST(Transform, DefaultAndSurfaceMatrices) {
    TestTarget t(640, 480, 32);
    DevicePoint d = PlumeTransform(PlumeCurrentState().matrix, 0, 0);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 480 * DeviceOne); // user (0, 0) at device (0, height)
    // The default matrix flips y and leaves x alone: 480 - 10 = 470.
    d = PlumeTransform(PlumeCurrentState().matrix, 10 * One, 10 * One);
    EXPECT_EQ(d.x, 10 * DeviceOne);
    EXPECT_EQ(d.y, 470 * DeviceOne);

    PlumeMatrix m = CentredMatrix(640, 480);
    PlumeSetMatrix(&m);
    d = PlumeTransform(PlumeCurrentState().matrix, 0, 0);
    EXPECT_EQ(d.x, 320 * DeviceOne);
    EXPECT_EQ(d.y, 240 * DeviceOne);
    // This matrix does not flip y: one unit up from the centre gives 240 + 1 = 241, and half a
    // unit left gives 320 less a half.
    d = PlumeTransform(PlumeCurrentState().matrix, -One / 2, One);
    EXPECT_EQ(d.x, 320 * DeviceOne - DeviceHalf);
    EXPECT_EQ(d.y, 241 * DeviceOne);
}

TEST(Clip, OrdersAndClampsWithoutIntersecting) {
    TestTarget t(100, 50, 8);
    struct Case {
        // Each axis is ordered first and clamped second: y from 20 to -3 becomes -3 to 20, then 0
        // to 20.
        PlumeRect in, stored;
    } cases[] = {{{10, 20, 5, -3}, {5, 0, 10, 20}},
                 {{-5, -5, 109, 59}, {0, 0, 100, 50}},
                 {{30, 30, 40, 40}, {30, 30, 40, 40}},
                 {{1, 2, 3, 4}, {1, 2, 3, 4}}}; // replaces (30, 30, 40, 40), does not intersect it
    // The cases share one target, so each starts from the clip the one before it left; the last
    // case depends on that.
    for (const Case& c : cases) {
        ASSERT_EQ(PlumeSetClipRect(&c.in), 0);
        PlumeRect got;
        PlumeGetClipRect(&got);
        EXPECT_EQ(got, c.stored) << c.in;
        // The clip is kept twice, in pixels and in device units, and both copies must change
        // together.
        EXPECT_EQ(PlumeCurrentState().clipDevice,
                  (PlumeRect{c.stored.x0 * DeviceOne, c.stored.y0 * DeviceOne, c.stored.x1 * DeviceOne,
                             c.stored.y1 * DeviceOne}));
    }
}

// Rectangle corners in device units (pixel matrix), with the rows and columns
// they must fill.
TEST(FillRect, RoundsHalfUpAndClips) {
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        // Right and bottom edges are exclusive. 0.5 to 2.5 rounds to 1 to 3 and fills columns 1
        // and 2; 3.5 and 3.9 both round to 4 and leave no column.
        PlumeRect filled; // empty: nothing
    } cases[] = {
        {"whole pixels", 2, 3, 6, 5, {2, 3, 6, 5}},
        {"half rounds up", 0.5, 0, 2.5, 1, {1, 0, 3, 1}},
        {"just below half rounds down", 0x1FFF / 16384.0, 0, 0x5FFF / 16384.0, 1, {0, 0, 1, 1}},
        {"corners swapped", 6, 5, 2, 3, {2, 3, 6, 5}},
        {"same column after rounding", 3.5, 0, 3.9, 4, {0, 0, 0, 0}},
        {"clipped by target", -10, -10, 100, 3, {0, 0, 16, 3}},
        {"outside", 20, 0, 30, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new target for each case keeps earlier pixels out of the comparison, which counts any
        // nonzero pixel as filled.
        TestTarget t(16, 8, 32);
        PlumeMatrix m = PixelMatrix();
        PlumeSetMatrix(&m);
        PlumeSetColour(0xFFFFFF);
        PlumeResetChangedRect();
        PlumePoint corners[2] = {P(c.x0, c.y0), P(c.x1, c.y1)};
        ASSERT_EQ(PlumeFillRect(corners), 0) << c.what;
        const PlumeRect& f = c.filled;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                bool inside = x >= f.x0 && x < f.x1 && y >= f.y0 && y < f.y1;
                EXPECT_EQ(t.Pixel32(x, y) != 0, inside) << c.what << " at " << x << "," << y;
            }
        // A fill that paints nothing must leave the box inverted. Storing 0, 0, 0, 0 instead would
        // stretch later boxes to the origin.
        PlumeRect expected = f.x0 < f.x1 ? f : PlumeRect{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};
        EXPECT_EQ(ChangedRect(), expected) << c.what;
    }
}

TEST(FillRect, ProgramEraseFillsExactlyTheClip) {
    // The 0x77 background tells untouched pixels from erased ones, since the erase colour is 0.
    TestTarget t(64, 48, 32, 2, 0x77);
    PlumeMatrix m = CentredMatrix(64, 48);
    PlumeSetMatrix(&m);
    PlumeRect box = {10, 5, 30, 25};
    PlumeSetClipRect(&box);
    PlumeSetColour(0);
    PlumeResetChangedRect();
    // The corners lie far outside the target on every side, so only the clip decides what is
    // filled and what is reported as changed.
    PlumePoint corners[2] = {{-0x10000000, -0x10000000}, {0x10000000, 0x10000000}};
    ASSERT_EQ(PlumeFillRect(corners), 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 10 && x < 30 && y >= 5 && y < 25;
            ASSERT_EQ(t.Pixel32(x, y), inside ? 0u : 0x77777777u) << x << "," << y;
        }
    EXPECT_EQ(ChangedRect(), box);
}

TEST(FillRect, NullCornersDrawNothingAndMissingStateFails) {
    TestTarget t(8, 8, 8);
    // Null corners succeed even though no fill has been set yet, so they must be tested before the
    // missing-fill error.
    EXPECT_EQ(PlumeFillRect(nullptr), 0);
    PlumePoint corners[2] = {P(0, 0), P(4, 4)};
    EXPECT_EQ(PlumeFillRect(corners), -1); // FillKind 0 after selecting
    EXPECT_EQ(ErrorCode(), PlumeErrNoFill);

    BITMAPINFOHEADER h = t.header;
    ASSERT_EQ(PlumeSelectTarget(&h, nullptr, 2), 0); // accepted here; filling fails
    // Selecting cleared the fill; without a colour the call could fail for that reason and not for
    // the missing bits.
    PlumeSetColour(1);
    EXPECT_EQ(PlumeFillRect(corners), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNoBits);
    EXPECT_EQ(PlumeSelectTarget(&t.header, t.Bits(), 2), 0);
}

TEST(ChangedRect, ResetGivesInvertedBoxAndFillsExtendIt) {
    TestTarget t(32, 32, 32);
    PlumeMatrix m = PixelMatrix();
    PlumeSetMatrix(&m);
    PlumeSetColour(0xFF);
    PlumeResetChangedRect();
    EXPECT_EQ(ChangedRect(), (PlumeRect{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN}));
    PlumePoint a[2] = {P(2, 3), P(5, 9)};
    PlumePoint b[2] = {P(10, 1), P(12, 4)};
    PlumeFillRect(a);
    PlumeFillRect(b);
    // The union takes the lowest 2 and 1 and the highest 12 and 9, so it also covers pixels that
    // neither rectangle painted.
    EXPECT_EQ(ChangedRect(), (PlumeRect{2, 1, 12, 9}));
}

} // namespace

namespace {

using namespace rendertest;

// A refused header leaves no target to draw into: the old bits no longer
// match the size just stored.
TEST(SelectTarget, RefusedHeaderDropsThePreviousTarget) {
    TestTarget t(8, 8, 32);
    PlumeSetColour(0xFFFFFF);
    BITMAPINFOHEADER wider = t.header;
    wider.biWidth = 4000;
    // The depth of 24 causes the refusal; the width of 4000 is what would overrun the 8-pixel rows
    // if the old bits stayed in use.
    wider.biBitCount = 24;
    EXPECT_EQ(PlumeSelectTarget(&wider, t.Bits(), 2), -1);
    PlumeSetColour(0xFFFFFF);
    PlumePoint corners[2] = {P(0, 0), P(4000, 8)};
    EXPECT_EQ(PlumeFillRect(corners), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNoBits);
    // A refusal does not stick: the next valid header is accepted.
    EXPECT_EQ(PlumeSelectTarget(&t.header, t.Bits(), 2), 0);
}

} // namespace
