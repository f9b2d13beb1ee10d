// The span samplers: texel fetches per source format, the edge rules per
// sampling mode, the perspective reciprocal, the mask stage, and every one of
// the specialised loops against the reference sampler on random fills.
#include "render/spans/bitmapoutput.h"
#include "render/spans/samplers.h"
#include "render/state.h"
#include "tests/render/bitmap_fixture.h"
#include "tests/render/reference_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

namespace {

// Runs the current fill's sampler over one span of row y, the way the row
// loops do (row state from BitmapBeginFill / BitmapEndRow).
std::vector<uint32_t> SampleRow(int32_t y, int32_t x0, int32_t x1, uint32_t prev = 0) {
    BitmapBeginFill(PlumeCurrentState(), y);
    std::vector<uint32_t> out(x1 - x0 + 2, prev);
    out.front() = out.back() = 0xDEADBEEF;
    PlumeCurrentState().bitmap.active(PlumeCurrentState().bitmap, x0, x1, out.data() + 1);
    EXPECT_EQ(out.front(), 0xDEADBEEFu);
    EXPECT_EQ(out.back(), 0xDEADBEEFu) << "sampler wrote past x1";
    return std::vector<uint32_t>(out.begin() + 1, out.end() - 1);
}

// Texel fetches: one 1:1 affine copy per format, pixel (x, 0) = texel x.
TEST(SamplerFetch, FormatsTurnTexelsIntoPixels) {
    TestTarget target(16, 4, 32);
    struct Case {
        const char* name;
        int bitCount, planes;
        std::vector<uint8_t> row;
        int column;
        int entry;         // palette entry expected, or -1
        uint32_t expected; // pixel for deep formats
    };
    const Case cases[] = {
        {"1-bit MSB first, col 0", 1, 1, {0x80}, 0, 1, 0},
        {"1-bit MSB first, col 1", 1, 1, {0x80}, 1, 0, 0},
        {"1-bit MSB first, col 7", 1, 1, {0x80}, 7, 0, 0},
        {"4-bit high nibble first", 4, 1, {0x12}, 0, 1, 0},
        {"4-bit low nibble second", 4, 1, {0x12}, 1, 2, 0},
        {"8-bit", 8, 1, {9, 200}, 1, 200, 0},
        {"16-bit white", 16, 1, {0xFF, 0x7F}, 0, -1, 0x00FFFFFF},
        {"16-bit 0x0421 is 8 per channel", 16, 1, {0x21, 0x04}, 0, -1, 0x00080808},
        {"16-bit top bit ignored, blue only", 16, 1, {0x1F, 0x80}, 0, -1, 0x000000FF},
        {"24-bit blue green red", 24, 1, {1, 2, 3, 4, 5, 6}, 1, -1, 0x00060504},
        {"four planes blank is white", 32, 4, {0, 0, 0, 0}, 0, -1, 0x00FFFFFF},
        {"four planes full cyan", 32, 4, {255, 0, 0, 0}, 0, -1, 0x0000FFFF},
        {"four planes black ink", 32, 4, {0, 0, 0, 255}, 0, -1, 0x00000000},
        {"four planes cyan plus black clamps", 32, 4, {200, 0, 0, 100}, 0, -1, 0x00009B9B},
    };
    for (const Case& c : cases) {
        TestImage im(8, 1, c.bitCount, c.planes);
        std::copy(c.row.begin(), c.row.end(), im.Row(0));
        ASSERT_EQ(SetAffine(im, 0, 0, 0, 8, 0, 0, 1), 0) << c.name;
        const uint32_t got = SampleRow(0, c.column, c.column + 1)[0];
        EXPECT_EQ(got, c.entry >= 0 ? im.Entry(c.entry) : c.expected) << c.name;
    }
}

TEST(SamplerFetch, ThirtyTwoBitKeepsOrMapsTheFourthByte) {
    TestTarget target(4, 1, 32);
    TestImage im(1, 1, 32);
    const uint8_t texel[4] = {10, 20, 30, 40};
    std::memcpy(im.Row(0), texel, 4);
    uint8_t alphaTable[256];
    for (int i = 0; i < 256; ++i)
        alphaTable[i] = static_cast<uint8_t>(255 - i);
    // Opaque: the output's own fourth byte stays.
    ASSERT_EQ(SetAffine(im, 0, 0, 0, 1, 0, 0, 1, 0, 0, alphaTable), 0);
    EXPECT_EQ(SampleRow(0, 0, 1, 0x77000000)[0], 0x771E140Au);
    // Type 1 takes its alpha from the image through table A.
    ASSERT_EQ(SetAffine(im, 0x100, 0, 0, 1, 0, 0, 1, 0, 0, alphaTable), 0);
    EXPECT_EQ(PlumeCurrentState().bitmap.SamplerIndex, SamplerSlot(SampleClamp, SourceAlpha32));
    EXPECT_EQ(SampleRow(0, 0, 1, 0x77000000)[0], 0xD71E140Au);
}

// Edge rules along a row: image W = 4 (or 4 x 2), each texel distinct, the
// map u = x + 1/2 - X0 so that pixel x reads index x - X0 (rounded down).
TEST(SamplerEdges, IndexSequencesPerMode) {
    TestTarget target(16, 4, 32);
    TestImage im(4, 2, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            im.Row(y)[x] = static_cast<uint8_t>(10 * y + x);
    struct Case {
        const char* name;
        int mode;
        double X0;
        int y;
        int offset;
        std::vector<int> texels; // 10 * row + column, -1 for the border pixel
    };
    const Case cases[] = {
        {"clamp -5 reads column 0, W + 3 reads W - 1",
         SampleClamp,
         5,
         0,
         0,
         {0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3}},
        {"clamp rows above the image read the last row", SampleClamp, 0, 3, 0, {10, 11, 12, 13, 13}},
        {"border outside either axis", SampleBorder, 1, 0, 0, {-1, 0, 1, 2, 3, -1}},
        {"border row outside", SampleBorder, 0, 2, 0, {-1, -1}},
        {"repeat -1 reads 3, 4 reads 0", SampleRepeat, 1, 0, 0, {3, 0, 1, 2, 3, 0, 1}},
        {"mirror 0..8", SampleMirror, 0, 0, 0, {0, 1, 2, 3, 3, 2, 1, 0, 0}},
        {"mirror from u = 3.5", SampleMirror, -3, 0, 0, {3, 3, 2, 1, 0, 0, 1}},
        {"mirror below 0", SampleMirror, 3, 0, 0, {2, 1, 0, 0, 1, 2, 3, 3}},
        {"brick rows (0, 2) reads column 3 of row 0", SampleBrickRows, 0, 2, 1, {3, 0, 1, 2, 3, 0}},
        {"brick rows offset reduced modulo W", SampleBrickRows, 0, 2, 5, {3, 0, 1, 2, 3, 0}},
        {"brick rows below the image", SampleBrickRows, 0, -1, 1, {11, 12, 13, 10}},
        {"brick columns shift v per tile", SampleBrickColumns, 0, 0, 1, {0, 1, 2, 3, 10, 11, 12, 13, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetAffine(im, c.mode, c.X0, 0, c.X0 + 4, 0, c.X0, 2, 0x00FFEEDD, c.offset), 0) << c.name;
        const std::vector<uint32_t> got = SampleRow(c.y, 0, static_cast<int>(c.texels.size()));
        for (size_t i = 0; i < c.texels.size(); ++i) {
            const int t = c.texels[i];
            const uint32_t want = t < 0 ? 0x00DDEEFFu : im.Entry(im.Row(t / 10)[t % 10]);
            EXPECT_EQ(got[i], want) << c.name << ", pixel " << i;
        }
    }
}

TEST(SamplerEdges, BorderPixelIsTheTintWithRedAndBlueExchanged) {
    TestTarget target(4, 1, 32);
    TestImage im(1, 1, 8);
    ASSERT_EQ(SetAffine(im, SampleBorder, 2, 0, 3, 0, 2, 1, 0x00404080), 0);
    const uint32_t got = SampleRow(0, 0, 1)[0];
    uint8_t bytes[4];
    std::memcpy(bytes, &got, 4);
    EXPECT_EQ(bytes[0], 0x40);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[3], 0x00);
}

TEST(SamplerSpans, OnePixelSpanWritesOnePixel) {
    TestTarget target(8, 1, 32);
    TestImage im(4, 1, 8);
    ASSERT_EQ(SetAffine(im, SampleRepeat, 0, 0, 4, 0, 0, 1), 0);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(SampleRow(0, x, x + 1).size(), 1u); // guards checked inside
}

// A repeat step of a whole image width per pixel, reduced to 0, must still
// read what the unreduced walk reads; mirror repeats every 2W, not W.
TEST(SamplerEdges, ReducedIncrementsReachTheSameTexels) {
    TestTarget target(16, 1, 32);
    TestImage im(4, 1, 8);
    for (int x = 0; x < 4; ++x)
        im.Row(0)[x] = static_cast<uint8_t>(x);
    struct Case {
        int mode;
        double scale; // pixels per image width
    };
    const Case cases[] = {
        {SampleRepeat, 1},   // 4 texels per pixel from u = 2: column 2 always
        {SampleMirror, 1},   // 2, 6 -> 1, 10 -> 2, ...
        {SampleRepeat, 0.8}, // 5 texels per pixel from u = 2.5
        {SampleMirror, 0.8},
    };
    // Both affine kinds: kind 21 recomputes (and must reduce) its steps per row.
    for (bool fourPoint : {false, true})
        for (const Case& c : cases) {
            if (fourPoint)
                ASSERT_EQ(SetPerspective(im, c.mode, At(0, 0), At(c.scale, 0), At(c.scale, 1), At(0, 1)), 0);
            else
                ASSERT_EQ(SetAffine(im, c.mode, 0, 0, c.scale, 0, 0, 1), 0);
            ASSERT_EQ(PlumeCurrentState().FillKind, fourPoint ? FillFourPointAffineBitmap : FillAffineBitmap);
            const std::vector<uint32_t> got = SampleRow(0, 0, 5);
            for (int i = 0; i < 5; ++i) {
                const double u = (i + 0.5) * 4 / c.scale;
                int e = static_cast<int>(std::floor(u)) % (c.mode == SampleMirror ? 8 : 4);
                if (e >= 4) e = 7 - e;
                EXPECT_EQ(got[i], im.Entry(e))
                    << "mode " << c.mode << " pixel " << i << " kind " << PlumeCurrentState().FillKind;
            }
        }
}

// u(x) = U0 + S / (x + D): the first pixel of a span takes the exact
// quotient, and a numerator below 1e-8 is taken as 1 (u term 1 / (x + D)).
TEST(SamplerPerspective, FirstPixelAndVanishingNumerator) {
    TestTarget target(64, 1, 32);
    TestImage im(64, 64, 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            im.Row(y)[x] = static_cast<uint8_t>(x + 3 * y);
    ASSERT_EQ(SetPerspective(im, SampleRepeat, At(0, 0), At(10, 0), At(12, 9), At(-1, 11)), 0);
    ASSERT_EQ(PlumeCurrentState().FillKind, FillPerspectiveBitmap);
    BitmapFillState& s = PlumeCurrentState().bitmap;
    struct Case {
        double U0, V0, S, T, D;
        int x0;
    };
    const Case cases[] = {
        {10.25, 3.0, 700.0, 350.0, 7.0, 3},     // quotient 70, v 35
        {0.0, 0.0, 2.0e-9, 40.0, 0.5, 1},       // S below 1e-8: u = 1 / 1.5, v = 40 / 1.5
        {-3.5, 20.0, 1000.0, -100.0, 33.3, 20}, // quotient ~18.79
    };
    for (const Case& c : cases) {
        s.Wa = c.U0, s.Hd = c.V0;
        s.rowN = c.S, s.rowM = c.T, s.rowD = c.D;
        std::vector<uint32_t> out(1);
        PlumeCurrentState().bitmap.active(PlumeCurrentState().bitmap, c.x0, c.x0 + 1, out.data());
        const double q = c.x0 + c.D;
        const double uTerm = std::fabs(c.S) < 1e-8 ? 1 / q : c.S / q;
        const int iu = static_cast<int>(std::nearbyint(c.U0 + uTerm)),
                  iv = static_cast<int>(std::nearbyint(c.V0 + c.T / q));
        EXPECT_EQ(out[0], im.Entry(im.Row(((iv % 64) + 64) % 64)[((iu % 64) + 64) % 64])) << "S " << c.S;
    }
}

// The mask stage: blue, green and red as the colour sampler wrote them, the
// fourth byte TA of the mask byte.
TEST(SamplerMask, KeepsColourAndSetsFourthByte) {
    TestTarget target(8, 1, 32);
    TestImage im(8, 1, 24);
    for (int i = 0; i < 24; ++i)
        im.Row(0)[i] = static_cast<uint8_t>(i * 9 + 1);
    TestImage mask(8, 1, 8);
    for (int x = 0; x < 8; ++x)
        mask.Row(0)[x] = static_cast<uint8_t>(x * 30);
    uint8_t tableA[256];
    for (int i = 0; i < 256; ++i)
        tableA[i] = static_cast<uint8_t>(i / 2);
    for (int mode : {SampleClamp, SampleRepeat}) {
        ASSERT_EQ(SetAffine(im, mode, 0, 0, 8, 0, 0, 1, 0, 0, tableA), 0);
        const std::vector<uint32_t> colour = SampleRow(0, 0, 8, 0xAB000000);
        ASSERT_EQ(PlumeSetBitmapMask(&mask.h, mask.bits.data(), At(0, 0), At(8, 0), At(0, 1)), 0);
        EXPECT_EQ(PlumeCurrentState().bitmap.SamplerIndex, SamplerSlot(mode, SourceMask));
        const std::vector<uint32_t> masked = SampleRow(0, 0, 8, 0xAB000000);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(masked[x] & 0x00FFFFFF, colour[x] & 0x00FFFFFF);
            EXPECT_EQ(masked[x] >> 24, uint32_t(x * 30 / 2));
        }
    }
    EXPECT_EQ(PlumeSetColour(0), 0);
    EXPECT_EQ(PlumeSetBitmapMask(&mask.h, mask.bits.data(), At(0, 0), At(8, 0), At(0, 1)), -1);
}

// ---------------------------------------------------------------- differential

struct RandomFill {
    std::mt19937 rng;
    explicit RandomFill(uint32_t seed) : rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    // Bytes biased to the ends of their range, where the conversions clip.
    uint8_t Byte() {
        const int k = Int(0, 9);
        return k == 0 ? 0 : k == 1 ? 255 : static_cast<uint8_t>(Int(0, 255));
    }
};

// Every member of both families (all six modes, formats 0..7, both affine
// entries) writes what the reference computes: exactly for the affine
// family, within the stated reciprocal tolerance for the perspective one.
TEST(SamplerDifferential, EverySamplerMatchesTheReference) {
    TestTarget target(96, 64, 32);
    RandomFill r(20261218);
    std::set<std::string> covered;
    const int formats[][2] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {24, 1}, {32, 1}, {32, 4}};
    int checkedPerspective = 0, loosePerspective = 0;
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const int mode = iteration % 6;
        const int f = r.Int(0, 7);
        const bool alpha = f == 7;
        const int bitCount = formats[alpha ? 5 : f][0], planes = formats[alpha ? 5 : f][1];
        TestImage im(r.Int(1, 24), r.Int(1, 24), bitCount, planes);
        for (uint8_t& b : im.bits)
            b = r.Byte();
        for (RGBQUAD& q : im.palette)
            q = {r.Byte(), r.Byte(), r.Byte(), r.Byte()};
        uint8_t tables[4][256];
        for (auto& t : tables)
            for (uint8_t& b : t)
                b = r.Byte();
        const uint32_t flags = mode | (alpha ? 0x0100 : r.Int(0, 1) ? 0x4004 << 8 : 0);
        const int32_t offset = r.Int(-40, 40);
        const int family = r.Int(0, 2); // 0 affine, 1 four-point affine, 2 perspective
        const double cx = r.Real(-20, 110), cy = r.Real(-20, 80);
        const double scale = std::exp(r.Real(-2.5, 2.5));
        const double ux = r.Real(-30, 30) * scale, uy = r.Real(-30, 30) * scale;
        const double vx = r.Real(-30, 30) * scale, vy = r.Real(-30, 30) * scale;
        int rc;
        if (family == 0) {
            rc = PlumeSetBitmapFill(&im.h, im.bits.data(), flags, At(cx, cy), At(cx + ux, cy + uy),
                                    At(cx + vx, cy + vy), r.Int(0, 1) ? 0x11223344 : 0, im.Table(), tables[0],
                                    tables[1], tables[2], tables[3], offset);
        } else {
            // Four-point: corners on whole pixels (so den is exactly 0) with a
            // trapezoid now and then; perspective: a general quadrilateral.
            PlumePoint p0 = At(std::round(cx), std::round(cy)), p1 = At(std::round(cx + ux), std::round(cy));
            PlumePoint p3 = At(std::round(cx + vx), std::round(cy + vy));
            PlumePoint p2{p1.x + p3.x - p0.x, p1.y + p3.y - p0.y};
            if (family == 1 && r.Int(0, 1)) p2.x += At(r.Int(-5, 5), 0).x; // horizontal-sided trapezoid
            if (family == 2) {
                p1 = At(cx + ux, cy + uy);
                p3 = At(cx + vx, cy + vy);
                p2 = At(cx + ux + vx + r.Real(-0.4, 0.4) * (std::fabs(ux) + std::fabs(vx)),
                        cy + uy + vy + r.Real(-0.4, 0.4) * (std::fabs(uy) + std::fabs(vy)));
            }
            rc =
                PlumeSetPerspectiveBitmapFill(&im.h, im.bits.data(), flags, p0, p1, p2, p3, 0x00808080,
                                              im.Table(), tables[0], tables[1], tables[2], tables[3], offset);
        }
        ASSERT_EQ(rc, 0);
        const int kind = PlumeCurrentState().FillKind;
        if (kind < FillAffineBitmap) continue; // degenerate: the tint colour
        ASSERT_EQ(PlumeCurrentState().bitmap.SamplerIndex, SamplerSlot(mode, f));
        covered.insert(std::to_string(kind) + "/" + std::to_string(PlumeCurrentState().bitmap.SamplerIndex));

        BitmapBeginFill(PlumeCurrentState(), 0);
        for (int y = 0; y < 64; ++y) {
            for (int span = 0; span < 2; ++span) {
                const int x0 = r.Int(0, 94), x1 = r.Int(x0 + 1, 96);
                std::vector<uint32_t> out(x1 - x0);
                for (uint32_t& p : out)
                    p = r.rng();
                const std::vector<uint32_t> before = out;
                PlumeCurrentState().bitmap.active(PlumeCurrentState().bitmap, x0, x1, out.data());
                for (int x = x0; x < x1; ++x) {
                    const uint32_t got = out[x - x0], prev = before[x - x0];
                    if (kind == FillPerspectiveBitmap) {
                        // Beyond the vanishing line (the denominator changed
                        // sign since the span's first pixel) the mapping is
                        // meaningless; the fuzz target checks that reads stay
                        // inside the image there.
                        // Within two pixels of the pole the Newton step
                        // no longer converges (the reciprocal changes by more
                        // than half per pixel), so the span's values after
                        // such a start are only required to stay inside too.
                        const double qy = PlumeCurrentState().bitmap.K * y + PlumeCurrentState().bitmap.L;
                        if ((x0 + qy > 0) != (x + qy > 0)) continue;
                        if (std::fmin(std::fabs(x0 + qy), std::fabs(x + qy)) < 2) continue;
                        ++checkedPerspective;
                        const ReferenceCoordinates c = ReferenceCoordinatesAt(x, y);
                        if (c.tolU > 0.5 || c.tolV > 0.5) ++loosePerspective;
                        ASSERT_TRUE(ReferencePerspectiveAccepts(x, y, prev, got))
                            << "iteration " << iteration << " mode " << mode << " format " << f << " at " << x
                            << ", " << y << " u " << c.uf << " v " << c.vf << " tol " << c.tolU << " "
                            << c.tolV << " x0 " << x0 << " S " << PlumeCurrentState().bitmap.rowN << " D "
                            << PlumeCurrentState().bitmap.rowD << " W " << PlumeCurrentState().bitmap.W
                            << " H " << PlumeCurrentState().bitmap.H;
                    } else {
                        ASSERT_EQ(got, ReferenceAffinePixel(x, y, prev))
                            << "iteration " << iteration << " kind " << kind << " mode " << mode << " format "
                            << f << " at " << x << ", " << y;
                    }
                }
            }
            BitmapEndRow(PlumeCurrentState());
        }
    }
    // 48 slots (formats 0..7 by six modes) in each of the three uses.
    EXPECT_EQ(covered.size(), 3u * 48u);
    // The tolerance must leave most perspective pixels checked to within
    // half a texel (far outside the image, where the u term is hundreds of
    // texels, the reciprocal's error alone can exceed that).
    EXPECT_LT(loosePerspective * 5, checkedPerspective);
}

} // namespace
