// Colour fills: opaque spans at every depth against a per-pixel model, the
// transparent kinds on 32-bit targets, and every coverage merge.
#include "render/blendtables.h"
#include "render/colourspans.h"
#include "render/palette.h"
#include "render/pipeline.h"
#include "render/state.h"

#include "render_fixture.h"

#include <random>
#include <set>

// The named builders give the packed words the fills and the stored frames
// have always used.
static_assert(PlumeTransparencyWord(kPlumeBlendType, 64) == 0x4004);
static_assert(PlumeTransparencyType(0x4004) == 4 && PlumeTransparencyAmount(0x4004) == 64);
static_assert(PlumeBitmapFillFlags(3, 0x4004) == 0x400403);
static_assert(PlumeFillSampling(0x400403) == 3 && PlumeFillTransparency(0x400403) == 0x4004);
static_assert(PlumeBitmapFillFlags(0x1FF, 0x14004) == 0x4004FF); // each field keeps to its width

namespace {

using namespace rendertest;

void UsePixelMatrix() {
    PlumeMatrix m = PixelMatrix();
    PlumeSetMatrix(&m);
}

void FillPixels(int x0, int y0, int x1, int y1) {
    PlumePoint c[2] = {P(x0, y0), P(x1, y1)};
    ASSERT_EQ(PlumeFillRect(c), 0);
}

// The pattern pixel a flat fill must leave at (x, y), read the slow way.
uint32_t PatternPixel(int bitCount, int x, int y) {
    const uint32_t w = PlumeCurrentState().ditherPattern[y & 3];
    uint8_t bytes[4];
    std::memcpy(bytes, &w, 4);
    const int bitInWord = x * bitCount % 32;
    const uint8_t b = bytes[bitInWord / 8];
    switch (bitCount) {
    case 1:
        return (b >> (7 - bitInWord % 8)) & 1;
    case 4:
        return (bitInWord % 8 == 0) ? b >> 4 : b & 0xF;
    case 8:
        return b;
    case 16:
        return bytes[bitInWord / 8] | bytes[bitInWord / 8 + 1] << 8;
    default:
        return w;
    }
}

uint32_t ReadPixel(TestTarget& t, int bitCount, int x, int y) {
    switch (bitCount) {
    case 1:
        return t.Bit(x, y);
    case 4:
        return t.Nibble(x, y);
    case 8:
        return t.Byte8(x, y);
    case 16:
        return t.Pixel16(x, y);
    default:
        return t.Pixel32(x, y);
    }
}

// Random rectangles of random colours at every depth: inside the rectangle
// each pixel is the pattern pixel of its cell, outside nothing changes.
TEST(FlatSpans, EveryDepthMatchesThePerPixelModel) {
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    std::mt19937 rng(1234);
    for (int bitCount : {1, 4, 8, 16, 32}) {
        for (int round = 0; round < 60; ++round) {
            const int w = 1 + rng() % 77, h = 1 + rng() % 6;
            TestTarget t(w, h, bitCount, rng() % 4, 0x5A);
            UsePixelMatrix();
            std::vector<uint32_t> before(w * h);
            for (int i = 0; i < w * h; ++i)
                before[i] = ReadPixel(t, bitCount, i % w, i / w);
            PlumeSetColour(rng() & 0xFFFFFF);
            const int x0 = rng() % w, x1 = x0 + 1 + rng() % (w - x0);
            const int y0 = rng() % h, y1 = y0 + 1 + rng() % (h - y0);
            FillPixels(x0, y0, x1, y1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                    const uint32_t expected = inside ? PatternPixel(bitCount, x, y) : before[y * w + x];
                    ASSERT_EQ(ReadPixel(t, bitCount, x, y), expected)
                        << bitCount << "-bit, span " << x0 << ".." << x1 << " at " << x << "," << y;
                }
            // The bytes after the last pixel of each row (row padding) are untouched.
            const int usedBits = w * bitCount;
            for (int y = 0; y < h; ++y)
                for (int bit = usedBits; bit < t.stride * 8; ++bit)
                    ASSERT_EQ((t.Row(y)[bit / 8] >> (7 - bit % 8)) & 1, (0x5A >> (7 - bit % 8)) & 1)
                        << bitCount;
        }
    }
}

TEST(FlatSpans, SinglePixelsOnEightBitChangeOneByte) {
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    for (int x = 0; x < 8; ++x) {
        TestTarget t(8, 1, 8, 2, 0x11);
        UsePixelMatrix();
        PlumeSetColour(0x0000FF);
        FillPixels(x, 0, x + 1, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(t.Byte8(i, 0), i == x ? 249 : 0x11) << x;
    }
}

TEST(SetColour, SameWordKeepsItsPatternNewWordIsConverted) {
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    TestTarget t(4, 4, 8);
    PlumeSetColour(0x0000FF);
    ASSERT_EQ(PlumeCurrentState().ditherPattern[0], 249u * 0x01010101u);
    LOGPALETTE other = DefaultPalette;
    std::swap(other.palPalEntry[249], other.palPalEntry[250]);
    PlumeSetPalette(&other);
    PlumeSetColour(0x0000FF);
    EXPECT_EQ(PlumeCurrentState().ditherPattern[0], 249u * 0x01010101u); // not recomputed
    PlumeSetColour(0x00FF00);
    PlumeSetColour(0x0000FF);
    EXPECT_EQ(PlumeCurrentState().ditherPattern[0], 250u * 0x01010101u); // converted with the new palette
    PlumeSetPalette(PlumeGetDefaultPalette(0));
}

TEST(SetTransparentColour, KindsAlphaSourcesAndBadTypes) {
    TestTarget t(4, 4, 32);
    struct Case {
        uint32_t type;
        int32_t kind;
        bool alphaFromAmount;
    } cases[] = {{0, 2, false}, {1, 3, false}, {2, 4, false}, {3, 5, false},  {4, 3, true},   {5, 4, true},
                 {6, 5, true},  {7, 6, false}, {10, 9, true}, {11, 10, true}, {12, 11, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(PlumeSetTransparentColour(0x7F332211, c.type | 0x4000), 0) << c.type;
        EXPECT_EQ(PlumeCurrentState().FillKind, c.kind) << c.type;
        EXPECT_EQ(PlumeCurrentState().colourWord >> 24, c.alphaFromAmount ? 0x40u : 0x7Fu) << c.type;
        for (uint32_t w : PlumeCurrentState().ditherPattern)
            EXPECT_EQ(w & 0xFFFFFF, 0x112233u) << c.type; // red and blue exchanged
    }
    PlumeSetColour(0x123456);
    EXPECT_EQ(PlumeSetTransparentColour(0x654321, 13), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrTransparency);
    EXPECT_EQ(PlumeCurrentState().FillKind, FillFlatColour); // nothing changed
    EXPECT_EQ(PlumeCurrentState().colourWord, 0x123456u);
}

TEST(SetTransparentColour, ActsAsOpaqueOffThirtyTwoBit) {
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    std::vector<uint8_t> plain, transparent;
    for (bool useTransparent : {false, true}) {
        TestTarget t(16, 8, 8);
        UsePixelMatrix();
        if (useTransparent)
            PlumeSetTransparentColour(0x3366CC, 0x4004);
        else
            PlumeSetColour(0x3366CC);
        EXPECT_EQ(PlumeCurrentState().FillKind, FillFlatColour);
        FillPixels(1, 1, 15, 7);
        (useTransparent ? transparent : plain).assign(t.Bits(), t.Bits() + t.stride * 8);
    }
    EXPECT_EQ(plain, transparent);
}

TEST(TransparentSpans, BlendMultiplyScreenValues) {
    struct Case {
        const char* what;
        uint32_t colour, transparency, before, after;
    } cases[] = {
        // red 0 - BT[191][-200] = 150, green 0 - BT[191][-100] = 75; fourth byte kept.
        {"blend (200, 100, 0) amount 64 over black", 0x0064C8, 0x4004, 0x12000000, 0x12964B00},
        {"multiply alpha 255 leaves the pixel", 0x102030, 0xFF05, 0x55A0B0C0, 0x55A0B0C0},
        {"screen alpha 255 leaves the pixel", 0x102030, 0xFF06, 0x55A0B0C0, 0x55A0B0C0},
        {"blend alpha 0 paints the colour", 0x00102030, 1, 0x55A0B0C0, 0x55302010},
        {"multiply alpha 0 is d c / 255", 0x0080FF, 0x0005, 0x00FFFFFF, 0x00FF8000},
        {"screen alpha 0 over black paints the colour", 0x0080FF, 0x0006, 0, 0x00FF8000},
    };
    for (const Case& c : cases) {
        for (bool antialias : {false, true}) {
            TestTarget t(8, 8, 32);
            for (int i = 0; i < 64; ++i)
                std::memcpy(t.Row(i / 8) + 4 * (i % 8), &c.before, 4);
            UsePixelMatrix();
            PlumeSetAntialias(antialias);
            ASSERT_EQ(PlumeSetTransparentColour(c.colour, c.transparency), 0);
            if (antialias)
                ASSERT_EQ(FillPolygon({P(2, 2), P(6, 2), P(6, 6), P(2, 6)}), 0);
            else
                FillPixels(2, 2, 6, 6);
            EXPECT_EQ(t.Pixel32(3, 3), c.after) << c.what << (antialias ? " (full coverage)" : "");
            EXPECT_EQ(t.Pixel32(7, 7), c.before) << c.what;
        }
    }
}

// The blend runs four pixels at a time by arithmetic rather than lookups:
// every destination value, against the table's own definition.
TEST(TransparentSpans, BlendMatchesTheTableForEveryDestination) {
    auto bt = [](int a, int s) {
        const int m = (a * std::abs(s) + 127) / 255;
        return s < 0 ? -m : m;
    };
    for (uint32_t alpha : {0u, 1u, 64u, 127u, 200u, 254u, 255u})
        for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x0064C8u, 0x7F017Eu}) {
            TestTarget t(256 + 3, 1, 32); // odd length: the four-pixel loop and its tail
            for (int x = 0; x < 259; ++x) {
                const uint32_t v = static_cast<uint32_t>(x & 0xFF) * 0x01010101u ^ 0x00A5005Au;
                std::memcpy(t.Row(0) + 4 * x, &v, 4);
            }
            std::vector<uint8_t> before(t.Row(0), t.Row(0) + 4 * 259);
            UsePixelMatrix();
            ASSERT_EQ(PlumeSetTransparentColour(colour | alpha << 24, 1), 0);
            FillPixels(0, 0, 259, 1);
            const int c[3] = {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                              static_cast<int>(colour & 0xFF)};
            for (int x = 0; x < 259; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    const int d = before[4 * x + ch];
                    ASSERT_EQ(t.Row(0)[4 * x + ch], d - bt(255 - static_cast<int>(alpha), d - c[ch]))
                        << "alpha " << alpha << " colour " << colour << " x " << x << " channel " << ch;
                }
                ASSERT_EQ(t.Row(0)[4 * x + 3], before[4 * x + 3]);
            }
        }
}

// Pixel value after an anti-aliased fill of `colour` over `background` at
// coverage k, found by drawing a right edge that gives column 4 that coverage
// (k / 5 fifths in each of the five sub-rows).
uint32_t MergeAt(int bitCount, uint32_t background, uint32_t colour, int fifths,
                 TestTarget** keep = nullptr) {
    static TestTarget* t = nullptr;
    delete t;
    t = new TestTarget(8, 4, bitCount);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            switch (bitCount) {
            case 32:
                std::memcpy(t->Row(y) + 4 * x, &background, 4);
                break;
            case 16:
                std::memcpy(t->Row(y) + 2 * x, &background, 2);
                break;
            case 8:
                t->Row(y)[x] = static_cast<uint8_t>(background);
                break;
            case 4:
                t->Row(y)[x / 2] = static_cast<uint8_t>(background * 0x11);
                break;
            }
        }
    UsePixelMatrix();
    PlumeSetAntialias(1);
    PlumeSetColour(colour);
    EXPECT_EQ(FillPolygon({P(0, 0), P(4 + fifths / 5.0, 0), P(4 + fifths / 5.0, 4), P(0, 4)}), 0);
    if (keep) *keep = t;
    return ReadPixel(*t, bitCount, 4, 1);
}

TEST(CoverageMerge, ThirtyTwoBitFlat) {
    EXPECT_EQ(MergeAt(32, 0, 0xFFFFFF, 3), 0x00999999u); // coverage 15: 0 - CBT[15][-255] = 153
    EXPECT_EQ(MergeAt(32, 0, 0xFFFFFF, 5), 0x00FFFFFFu);
    EXPECT_EQ(MergeAt(32, 0x44332211, 0xFFFFFF, 0), 0x44332211u);
    // d - CBT[k][d - c] per channel, k = 10: blue 0x11 + round(0.4 (0x80 - 0x11)) = 0x11 + 44, and so on;
    // the fourth byte is kept.
    EXPECT_EQ(MergeAt(32, 0x44332211, 0x808080, 2), 0x4452483Du);
}

// The 32-bit merges weigh in registers, a pixel or a group of four at a
// time: every destination value, at each coverage alone and at coverages
// mixed within groups over a range with ragged ends, against the tables'
// definitions, for the flat colour, pixels rendered into ScratchRow and the
// blend.
TEST(CoverageMerge, ThirtyTwoBitMergesMatchTheTableEverywhere) {
    // sign(v) floor((|v| w + divisor / 2) / divisor): CBT at 25 (round(v k / 25)), BT at 255.
    auto scaled = [](int v, int w, int divisor) {
        const int m = (std::abs(v) * w * 2 + divisor) / (2 * divisor);
        return v < 0 ? -m : m;
    };
    enum Kind { Flat, Generic, Blend };
    struct Case {
        Kind kind;
        uint32_t colour;
        int alpha; // blend only
    };
    const Case cases[] = {{Flat, 0x000000u, 0},    {Flat, 0xFFFFFFu, 0},   {Flat, 0x3080E0u, 0},
                          {Generic, 0, 0},         {Blend, 0x3080E0u, 0},  {Blend, 0xFFFFFFu, 64},
                          {Blend, 0x000000u, 191}, {Blend, 0x3080E0u, 255}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        // Passes 0..25 put that coverage on every pixel of [0, 256); later
        // ones mix 0, 25 and partial coverage, whole groups of each among
        // them, over [3, 254).
        for (int pass = 0; pass < 30; ++pass) {
            const bool mixed = pass > 25;
            const int x0 = mixed ? 3 : 0, x1 = mixed ? 254 : 256;
            TestTarget t(256, 1, 32);
            for (int x = 0; x < 256; ++x) {
                const uint32_t v = static_cast<uint32_t>(x) * 0x00010101u ^ 0x5A001F00u;
                std::memcpy(t.Row(0) + 4 * x, &v, 4);
            }
            std::vector<uint8_t> before(t.Row(0), t.Row(0) + 1024);
            if (c.kind == Blend)
                PlumeSetTransparentColour(c.colour, 0x0004 | static_cast<uint32_t>(c.alpha) << 8);
            else
                PlumeSetColour(c.colour);
            std::vector<uint32_t> source(256);
            std::vector<int> k(256);
            for (int x = 0; x < 256; ++x) {
                source[x] =
                    c.kind == Generic ? static_cast<uint32_t>(rng()) : PlumeCurrentState().ditherPattern[0];
                std::memcpy(PlumeCurrentState().scratchRow + 4 * x, &source[x], 4);
                const int r = static_cast<int>(rng() % 8);
                const int whole = (x / 4) % 3 == 0 ? 25 : 0;
                k[x] = !mixed            ? pass
                       : (x / 4) % 5 < 2 ? whole
                       : r == 0          ? 0
                       : r == 1          ? 25
                                         : static_cast<int>(rng() % 26);
                PlumeCurrentState().coverageRow[x] = static_cast<uint8_t>(x0 <= x && x < x1 ? k[x] : 0);
            }
            PipelineBeginRows(PlumeCurrentState(), 0);
            const auto merge = c.kind == Flat      ? ResolveFlat32
                               : c.kind == Generic ? ResolveGeneric32
                                                   : TransparentMerges[0];
            merge(PlumeCurrentState(), x0, x1);
            std::memset(PlumeCurrentState().coverageRow, 0,
                        256); // the row loop's invariant: zero between fills
            for (int x = 0; x < 256; ++x) {
                const bool inside = x0 <= x && x < x1;
                for (int ch = 0; ch < 4; ++ch) {
                    const int d = before[4 * x + ch], s = (source[x] >> (8 * ch)) & 0xFF;
                    int expected = d;
                    if (inside && ch < 3 && c.kind == Blend)
                        expected = d - scaled(d - s, scaled(255 - c.alpha, k[x], 25), 255);
                    else if (inside && k[x] == 25 && c.kind != Blend)
                        expected = s; // the fourth byte too: a full run copies the source pixel
                    else if (inside && ch < 3)
                        expected = d - scaled(d - s, k[x], 25);
                    ASSERT_EQ(t.Row(0)[4 * x + ch], expected)
                        << "kind " << c.kind << " colour " << c.colour << " pass " << pass << " x " << x
                        << " ch " << ch << " k " << k[x];
                }
            }
        }
    }
}

TEST(CoverageMerge, EightBitGivesInverseMapIndices) {
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    std::set<uint8_t> mapped(PlumeCurrentState().InverseColourMap,
                             PlumeCurrentState().InverseColourMap + 32768);
    EXPECT_EQ(MergeAt(8, 0, 0x0000FF, 5), 249u);
    EXPECT_EQ(MergeAt(8, 17, 0x0000FF, 0), 17u);
    for (int fifths = 1; fifths < 5; ++fifths) {
        const uint32_t v = MergeAt(8, 0, 0x0000FF, fifths);
        EXPECT_TRUE(mapped.count(static_cast<uint8_t>(v))) << fifths;
        EXPECT_NE(v, 0u) << fifths;
    }
    // Half red over black: 5-bit red about 15, no green or blue.
    const PALETTEENTRY& e = DefaultPalette.palPalEntry[MergeAt(8, 0, 0x0000FF, 3)];
    EXPECT_GT(e.peRed, 0x80);
    EXPECT_EQ(e.peGreen, 0);
    EXPECT_EQ(e.peBlue, 0);
}

TEST(CoverageMerge, SixteenAndFourBitWeighTheSameWay) {
    TestTarget* t;
    // 5-5-5 white over black, k = 15: round(31 * 15 / 25) = 19 per channel.
    EXPECT_EQ(MergeAt(16, 0, 0xFFFFFF, 3, &t), 19u << 10 | 19u << 5 | 19u);
    EXPECT_EQ(MergeAt(16, 0x1234, 0xFFFFFF, 5), 0x7FFFu);
    EXPECT_EQ(MergeAt(16, 0x1234, 0xFFFFFF, 0), 0x1234u);
    // Display colours: white over black at 3/5 is nearest light grey; full is white.
    EXPECT_EQ(MergeAt(4, 0, 0xFFFFFF, 5), 15u);
    EXPECT_EQ(MergeAt(4, 0, 0xFFFFFF, 0), 0u);
    EXPECT_EQ(MergeAt(4, 0, 0xFFFFFF, 2), 8u); // 102 per channel: dark grey
}

TEST(CoverageMerge, TransparentKindsWeighByCoverage) {
    // Blend amount 0 (paint) at coverage 15 equals the opaque merge.
    TestTarget t(8, 4, 32);
    UsePixelMatrix();
    PlumeSetAntialias(1);
    PlumeSetTransparentColour(0xFFFFFF, 0x0004);
    ASSERT_EQ(FillPolygon({P(0, 0), P(4.6, 0), P(4.6, 4), P(0, 4)}), 0);
    EXPECT_EQ(t.Pixel32(4, 1), 0x00999999u);
    // Screen white alpha 0 over black at coverage 15 is white weighted 15/25.
    TestTarget s(8, 4, 32);
    UsePixelMatrix();
    PlumeSetAntialias(1);
    PlumeSetTransparentColour(0xFFFFFF, 0x0006);
    ASSERT_EQ(FillPolygon({P(0, 0), P(4.6, 0), P(4.6, 4), P(0, 4)}), 0);
    EXPECT_EQ(s.Pixel32(4, 1), 0x00999999u);
    // Multiply black alpha 0 over white at coverage 15: 255 - 153.
    TestTarget m(8, 4, 32, 2, 0xFF);
    UsePixelMatrix();
    PlumeSetAntialias(1);
    PlumeSetTransparentColour(0x000000, 0x0005);
    ASSERT_EQ(FillPolygon({P(0, 0), P(4.6, 0), P(4.6, 4), P(0, 4)}), 0);
    EXPECT_EQ(m.Pixel32(4, 1), 0xFF666666u);
}

TEST(ColourPipelines, UnavailableCombinationsFailWithTheirCodes) {
    TestTarget t(8, 8, 8);
    UsePixelMatrix();
    PlumeCurrentState().FillKind =
        FillBlend; // only reachable from inside: the setter falls back to opaque here
    PlumePoint c[2] = {P(0, 0), P(4, 4)};
    EXPECT_EQ(PlumeFillRect(c), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNotDeep);

    TestTarget deep(8, 8, 32);
    UsePixelMatrix();
    ASSERT_EQ(PlumeSetTransparentColour(0, 0x000A), 0); // type 10: kind 9, no spans built
    EXPECT_EQ(PlumeFillRect(c), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNoAntialias);
}

} // namespace
