// Path scan conversion: the aliased pixel rule, fill rules, implicit close,
// curves, the path errors, the edge pool's overflow blocks and the 5 x 5
// coverage of the anti-aliased loop.
#include "render/state.h"
#include "render_fixture.h"

#include <cmath>
#include <map>
#include <random>

namespace {

using namespace rendertest;

// A 32-bit target in device pixels (user units = device pixels, y = row).
struct PixelTarget : TestTarget {
    PixelTarget(int32_t w, int32_t h, bool antialias) : TestTarget(w, h, 32) {
        PlumeMatrix m = PixelMatrix();
        PlumeSetMatrix(&m);
        PlumeSetAntialias(antialias);
        PlumeSetColour(0xFFFFFF);
        PlumeResetChangedRect();
    }
    int Coverage(int x, int y) { return CoverageFromGrey(Pixel32(x, y) & 0xFF); }
};

std::vector<PlumePoint> Square(double x0, double y0, double x1, double y1) {
    return {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)};
}

TEST(AliasedPath, SquareOnPixelBoundariesFillsExactlyItsPixels) {
    PixelTarget t(32, 32, false);
    ASSERT_EQ(FillPolygon(Square(10, 10, 20, 20)), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(t.Pixel32(x, y) != 0, x >= 10 && x < 20 && y >= 10 && y < 20) << x << "," << y;
    EXPECT_EQ(ChangedRect(), (PlumeRect{10, 10, 20, 20}));
}

// Shapes that tile a region must cover each pixel exactly once: count the
// hits with an additive fill (screen with white at alpha 0 saturates, so use
// separate targets and sum).
TEST(AliasedPath, AdjacentShapesFillEveryPixelExactlyOnce) {
    struct Case {
        const char* what;
        std::vector<std::vector<PlumePoint>> parts;
    } cases[] = {
        {"squares sharing a vertical edge", {Square(3, 4, 11.3, 20), Square(11.3, 4, 25, 20)}},
        {"triangles sharing a diagonal",
         {{P(2.2, 3.1), P(27.9, 5.7), P(6.4, 28.3)}, {P(27.9, 5.7), P(29.5, 29.1), P(6.4, 28.3)}}},
        {"fan of thin wedges",
         {{P(16, 16), P(30, 2), P(30, 9.5)},
          {P(16, 16), P(30, 9.5), P(30, 17.25)},
          {P(16, 16), P(30, 17.25), P(22.7, 30)}}},
    };
    for (const Case& c : cases) {
        std::vector<int> hits(32 * 32, 0);
        std::vector<bool> anyUnion(32 * 32, false);
        for (const auto& part : c.parts) {
            PixelTarget t(32, 32, false);
            ASSERT_EQ(FillPolygon(part), 0);
            for (int i = 0; i < 32 * 32; ++i)
                hits[i] += t.Pixel32(i % 32, i / 32) != 0;
        }
        int covered = 0;
        for (int h : hits) {
            EXPECT_LE(h, 1) << c.what;
            covered += h;
        }
        EXPECT_GT(covered, 0) << c.what;
        // No gap: the union drawn as one path (its outline) covers the same pixels.
        if (c.parts.size() == 2 && c.parts[0].size() == 4) {
            PixelTarget u(32, 32, false);
            FillPolygon(Square(3, 4, 25, 20));
            for (int i = 0; i < 32 * 32; ++i)
                EXPECT_EQ(hits[i], u.Pixel32(i % 32, i / 32) != 0 ? 1 : 0) << i;
        }
    }
}

TEST(AliasedPath, OutsideTheClipRowsDrawsNothing) {
    for (double y : {-20.0, 40.0}) {
        PixelTarget t(32, 32, false);
        ASSERT_EQ(FillPolygon({P(5, y), P(20, y + 5), P(8, y + 10)}), 0);
        EXPECT_EQ(ChangedRect(), (PlumeRect{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN})) << y;
        for (int i = 0; i < 32 * 32; ++i)
            ASSERT_EQ(t.Pixel32(i % 32, i / 32), 0u);
    }
}

TEST(AliasedPath, ImplicitCloseMatchesExplicitClose) {
    const std::vector<PlumePoint> pts = {P(3.3, 2.1), P(28.6, 9.9), P(19.2, 30.4), P(1.5, 22.2)};
    PixelTarget open(32, 32, false);
    ASSERT_EQ(FillPolygon(pts), 0);
    PixelTarget closed(32, 32, false);
    const uint8_t verbs[] = {6, 2, 2, 3};
    ASSERT_EQ(PlumeFillPath(pts.data(), verbs, 4, 0), 0);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(open.Pixel32(i % 32, i / 32), closed.Pixel32(i % 32, i / 32));
}

TEST(AliasedPath, FillRulesOnOverlappingSquares) {
    // Two squares of the same orientation as two subpaths.
    const std::vector<PlumePoint> pts = {P(2, 2),   P(20, 2),  P(20, 20), P(2, 20),
                                         P(10, 10), P(28, 10), P(28, 28), P(10, 28)};
    const uint8_t verbs[] = {6, 2, 2, 2, 6, 2, 2, 2};
    auto inA = [](int x, int y) { return x >= 2 && x < 20 && y >= 2 && y < 20; };
    auto inB = [](int x, int y) { return x >= 10 && x < 28 && y >= 10 && y < 28; };
    struct Case {
        int rule;
        bool (*expect)(bool a, bool b, bool clip);
    } cases[] = {
        {0, [](bool a, bool b, bool) { return a != b; }},        // even-odd: overlap empty
        {1, [](bool a, bool b, bool) { return a || b; }},        // nonzero: union
        {2, [](bool a, bool b, bool c) { return c && a == b; }}, // inverse even-odd
        {3, [](bool a, bool b, bool c) { return c && !(a || b); }},
    };
    for (bool antialias : {false, true})
        for (const Case& c : cases) {
            PixelTarget t(32, 32, antialias);
            PlumeRect clip = {1, 1, 30, 31};
            PlumeSetClipRect(&clip);
            ASSERT_EQ(PlumeFillPath(pts.data(), verbs, 8, c.rule), 0);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    bool inClip = x >= 1 && x < 30 && y >= 1 && y < 31;
                    ASSERT_EQ(t.Pixel32(x, y) != 0, c.expect(inA(x, y), inB(x, y), inClip))
                        << "rule " << c.rule << " aa " << antialias << " at " << x << "," << y;
                }
        }
}

TEST(InversePath, NoEdgesFillsTheWholeClip) {
    PixelTarget t(16, 16, false);
    PlumeRect clip = {2, 3, 9, 12};
    PlumeSetClipRect(&clip);
    const std::vector<PlumePoint> pts = {P(40, 40), P(50, 40), P(50, 50)}; // all below the clip
    const uint8_t verbs[] = {6, 2, 2};
    ASSERT_EQ(PlumeFillPath(pts.data(), verbs, 3, 2), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(t.Pixel32(x, y) != 0, x >= 2 && x < 9 && y >= 3 && y < 12);
    EXPECT_EQ(ChangedRect(), clip);
}

TEST(PathErrors, MalformedInputFailsWithItsCode) {
    PixelTarget t(16, 16, false);
    const PlumePoint pts[4] = {P(1, 1), P(5, 1), P(5, 5), P(1, 5)};
    struct Case {
        const char* what;
        std::vector<uint8_t> verbs;
        int count, rule;
        uint32_t code;
    } cases[] = {
        {"count 0", {6}, 0, 0, PlumeErrBadPath},
        {"negative count", {6}, -3, 0, PlumeErrBadPath},
        {"starts with a line", {2, 2, 2}, 3, 0, PlumeErrBadPath},
        {"curve without its end point", {6, 4, 4}, 3, 0, PlumeErrBadPath},
        {"line after a closed figure", {6, 2, 3, 2}, 4, 0, PlumeErrBadPath},
        {"unknown verb", {6, 2, 9, 2}, 4, 0, PlumeErrBadPath},
        {"fill rule 4", {6, 2, 2, 2}, 4, 4, PlumeErrNullArgument},
        {"fill rule -1", {6, 2, 2, 2}, 4, -1, PlumeErrNullArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlumeFillPath(pts, c.verbs.data(), c.count, c.rule), -1) << c.what;
        EXPECT_EQ(ErrorCode(), c.code) << c.what;
    }
    const uint8_t verbs[] = {6, 2, 2, 2};
    EXPECT_EQ(PlumeFillPath(nullptr, verbs, 4, 0), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNullArgument);
    EXPECT_EQ(PlumeFillPath(pts, nullptr, 4, 0), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNullArgument);
    for (int i = 0; i < 16 * 16; ++i)
        ASSERT_EQ(t.Pixel32(i % 16, i / 16), 0u); // nothing drawn
    const uint8_t moveThenClosed[] = {6, 2, 3, 6};
    EXPECT_EQ(PlumeFillPath(pts, moveThenClosed, 4, 0), 0); // a move-to may follow a close
}

TEST(CurvePath, FlattenedCircleStaysInsideItsHull) {
    // Four cubic quarter arcs of radius 12 around (16, 16).
    const double k = 0.5523 * 12, c = 16, r = 12;
    const std::vector<PlumePoint> pts = {P(c + r, c),     P(c + r, c + k), P(c + k, c + r), P(c, c + r),
                                         P(c - k, c + r), P(c - r, c + k), P(c - r, c),     P(c - r, c - k),
                                         P(c - k, c - r), P(c, c - r),     P(c + k, c - r), P(c + r, c - k),
                                         P(c + r, c)};
    const uint8_t verbs[] = {6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5};
    PixelTarget t(32, 32, false);
    ASSERT_EQ(PlumeFillPath(pts.data(), verbs, 13, 0), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (d < r - 0.8) {
                ASSERT_NE(t.Pixel32(x, y), 0u) << x << "," << y;
            } else if (d > r + 0.8) {
                ASSERT_EQ(t.Pixel32(x, y), 0u) << x << "," << y;
            }
        }
}

// Allocation bookkeeping for the overflow tests.
struct Blocks {
    static inline int allocated = 0, released = 0, failAfter = -1;
    static void* Allocate(uint32_t size) {
        if (failAfter >= 0 && allocated >= failAfter) return nullptr;
        ++allocated;
        return ::operator new(size);
    }
    static void Release(void* p) {
        ++released;
        ::operator delete(p);
    }
};

// A zig-zag polygon of many edges: each tooth a thin triangle.
std::vector<PlumePoint> Comb(int teeth) {
    std::vector<PlumePoint> pts;
    for (int i = 0; i < teeth; ++i) {
        double x = 1 + 30.0 * i / teeth;
        pts.push_back(P(x, 2));
        pts.push_back(P(x + 15.0 / teeth, 30));
    }
    pts.push_back(P(31, 2));
    return pts;
}

TEST(EdgePool, OverflowBlocksComeFromTheCallbacksAndAreAllReleased) {
    PixelTarget t(32, 32, true);
    const auto big = Comb(3000); // about 6000 edges: three blocks beyond the static one
    PlumeSetMemoryHandlers(nullptr, nullptr);
    EXPECT_EQ(FillPolygon(big), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNoHandlers);
    EXPECT_EQ(FillPolygon(Comb(10)), 0); // a path that fits the static pool needs no handlers

    PlumeSetMemoryHandlers(Blocks::Allocate, Blocks::Release);
    Blocks::allocated = Blocks::released = 0;
    Blocks::failAfter = -1;
    EXPECT_EQ(FillPolygon(big), 0);
    EXPECT_GE(Blocks::allocated, 2);
    EXPECT_EQ(Blocks::released, Blocks::allocated);

    for (int failAt : {0, 1, 2}) {
        Blocks::allocated = Blocks::released = 0;
        Blocks::failAfter = failAt;
        EXPECT_EQ(FillPolygon(big), -1) << failAt;
        EXPECT_EQ(ErrorCode(), PlumeErrNoMemory);
        EXPECT_EQ(Blocks::released, Blocks::allocated) << failAt;
    }
    Blocks::failAfter = -1;

    Blocks::allocated = 0;
    EXPECT_EQ(FillPolygon(Comb(100)), 0);
    EXPECT_EQ(Blocks::allocated, 0); // fits the static pool
    PlumeSetMemoryHandlers(nullptr, nullptr);
}

TEST(AntialiasedPath, CoverageOfEdgesAndInterior) {
    struct Case {
        const char* what;
        std::vector<PlumePoint> shape;
        int x, y, coverage;
    } cases[] = {
        {"inside", Square(2, 2, 10.5, 10), 5, 5, 25},
        {"right edge at c + 0.5", Square(2, 2, 10.5, 10), 10, 5, 15},
        {"left edge at c + 0.5", Square(2.5, 2, 10, 10), 2, 5, 10},
        {"right edge at c + 0.32", Square(2, 2, 10.32, 10), 10, 5, 10}, // floor(1.6 + 0.5) = 2 fifths
        {"right edge at c + 0.28", Square(2, 2, 10.28, 10), 10, 5, 5},  // floor(1.4 + 0.5) = 1 fifth
        {"top edge at r + 0.5", Square(2, 2, 10, 10.5), 5, 10, 15},     // sub-rows at r + 0.1, 0.3, 0.5
        {"corner", Square(2, 2, 10.5, 10.5), 10, 10, 9},
        {"outside", Square(2, 2, 10.5, 10), 12, 5, 0},
    };
    for (const Case& c : cases) {
        PixelTarget t(16, 16, true);
        ASSERT_EQ(FillPolygon(c.shape), 0) << c.what;
        EXPECT_EQ(t.Coverage(c.x, c.y), c.coverage) << c.what;
    }
}

TEST(AntialiasedPath, ChangedRectUsesFloorAndFloorPlusOne) {
    PixelTarget t(32, 32, true);
    ASSERT_EQ(FillPolygon(Square(3.7, 4, 20, 9.2)), 0);
    EXPECT_EQ(ChangedRect(), (PlumeRect{3, 4, 21, 10}));
}

// Shapes just outside the clip's rows and just inside them, at its top and
// at its bottom, as paths with a colour or a picture and as rectangles. A
// path that reaches no sub-row sample inside the clip (sub-row s of row y
// samples (5y + s + 1/2) / 5) draws nothing and leaves the box as it was;
// one that reaches a sample reports its box.
TEST(AntialiasedPath, ChangedRectAtTheEdgesOfTheClipRows) {
    const PlumeRect unchanged = {0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};
    enum Kind { Colour, Picture, Rectangle };
    struct Case {
        const char* what;
        Kind kind;
        double y0, y1;
        PlumeRect box;
    } cases[] = {
        {"path ending just above the first sample", Colour, -1.51, 0.0207, unchanged},
        {"path reaching the first sample", Colour, -1.51, 0.15, {3, 0, 7, 1}},
        {"path starting just below the last sample", Colour, 5.91, 7.5, unchanged},
        {"path reaching the last sample", Colour, 5.85, 7.5, {3, 5, 7, 6}},
        {"picture ending just above the first sample", Picture, -1.51, 0.0207, unchanged},
        {"picture reaching the first sample", Picture, -1.51, 0.15, {3, 0, 7, 1}},
        {"picture starting just below the last sample", Picture, 5.91, 7.5, unchanged},
        {"picture reaching the last sample", Picture, 5.85, 7.5, {3, 5, 7, 6}},
        {"rectangle rounding to no row at the top", Rectangle, -1.51, 0.4, unchanged},
        {"rectangle rounding to the first row", Rectangle, -1.51, 0.6, {4, 0, 6, 1}},
        {"rectangle rounding to no row at the bottom", Rectangle, 6.4, 7.5, unchanged},
        {"rectangle rounding to the last row", Rectangle, 5.4, 7.5, {4, 5, 6, 6}},
    };
    BITMAPINFOHEADER picture{};
    picture.biSize = sizeof picture;
    picture.biWidth = picture.biHeight = 8;
    picture.biPlanes = 1;
    picture.biBitCount = 24;
    const std::vector<uint8_t> texels(8 * 24, 0xC0);
    for (const Case& c : cases) {
        PixelTarget t(16, 8, true);
        const PlumeRect clip = {0, 0, 14, 6};
        PlumeSetClipRect(&clip);
        const std::vector<PlumePoint> quad = Square(3.6, c.y0, 6.4, c.y1);
        if (c.kind == Picture) {
            ASSERT_EQ(PlumeSetPerspectiveBitmapFill(&picture, texels.data(), 0, quad[0], quad[1], quad[2],
                                                    quad[3], 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    0),
                      0);
        }
        if (c.kind == Rectangle) {
            const PlumePoint corners[2] = {quad[0], quad[2]};
            ASSERT_EQ(PlumeFillRect(corners), 0) << c.what;
        } else {
            ASSERT_EQ(FillPolygon(quad), 0) << c.what;
        }
        EXPECT_EQ(ChangedRect(), c.box) << c.what;
        bool drawn = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                drawn |= t.Pixel32(x, y) != 0;
        EXPECT_EQ(drawn, c.box.x0 < c.box.x1) << c.what;
    }
}

TEST(AntialiasedPath, WiderThanTheClipStaysInside) {
    PixelTarget t(32, 32, true);
    PlumeRect clip = {5, 6, 20, 25};
    PlumeSetClipRect(&clip);
    ASSERT_EQ(FillPolygon({P(-100, -50), P(300, 10), P(40, 200)}), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (x < 5 || x >= 20 || y < 6 || y >= 25) {
                ASSERT_EQ(t.Pixel32(x, y), 0u) << x << "," << y;
            }
    EXPECT_EQ(t.Coverage(10, 10), 25);
    PlumeRect r = ChangedRect();
    EXPECT_EQ(r, clip);
}

// Two quads sharing a slanted edge: their coverages add up to full within one
// step (each side rounds its fifths on its own), so no seam shows.
TEST(AntialiasedPath, SharedEdgeSumsToFullCoverage) {
    const double angles[] = {0.0, 0.13, 0.61, 1.0, 2.2};
    for (double a : angles) {
        const double cx = 16, cy = 16, dx = std::cos(a) * 12, dy = std::sin(a) * 12;
        const PlumePoint top = P(cx + dx, cy + dy), bottom = P(cx - dx, cy - dy);
        const PlumePoint left = P(cx - dy * 1.1 + 0.3, cy + dx * 1.1),
                         right = P(cx + dy * 0.9, cy - dx * 0.9 + 0.2);
        std::vector<int> sum(32 * 32, 0);
        for (const auto& quad :
             {std::vector<PlumePoint>{bottom, top, left}, std::vector<PlumePoint>{top, bottom, right}}) {
            PixelTarget t(32, 32, true);
            ASSERT_EQ(FillPolygon(quad), 0);
            for (int i = 0; i < 32 * 32; ++i)
                sum[i] += t.Coverage(i % 32, i / 32);
        }
        // Pixels the shared edge crosses, away from the outer edges.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double px = x + 0.5 - cx, py = y + 0.5 - cy;
                const double along = (px * dx + py * dy) / 144, across = (px * dy - py * dx) / 12;
                if (std::abs(across) < 1.0 && std::abs(along) < 0.6) {
                    EXPECT_GE(sum[y * 32 + x], 24) << "angle " << a << " at " << x << "," << y;
                    EXPECT_LE(sum[y * 32 + x], 26) << "angle " << a << " at " << x << "," << y;
                }
            }
    }
}

// Rows with two edges take a short path (and rows between two vertical
// edges reuse the row before); a far sliver beyond the clip keeps four edges
// active in every row and so forces the general loop. Both must agree.
TEST(AntialiasedPath, TwoEdgeShortcutsMatchTheGeneralLoop) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0, 1);
    for (int round = 0; round < 40; ++round) {
        const double cx = 20 + 24 * u(rng), cy = 20 + 24 * u(rng), r = 2 + 18 * u(rng);
        const double a = round % 4 == 0 ? 0 : u(rng) * 6.3; // every fourth axis-aligned
        std::vector<PlumePoint> quad;
        for (int k = 0; k < 4; ++k)
            quad.push_back(P(cx + r * std::cos(a + k * M_PI / 2), cy + r * std::sin(a + k * M_PI / 2)));
        const int rule = round % 2;
        std::vector<uint32_t> plain, general;
        for (bool sliver : {false, true}) {
            PixelTarget t(64, 64, true);
            std::vector<PlumePoint> pts = quad;
            std::vector<uint8_t> verbs = {6, 2, 2, 2};
            if (sliver) {
                for (PlumePoint q : {P(70, -5), P(71, -5), P(71, 70), P(70, 70)})
                    pts.push_back(q);
                verbs.insert(verbs.end(), {6, 2, 2, 2});
            }
            ASSERT_EQ(PlumeFillPath(pts.data(), verbs.data(), static_cast<int>(pts.size()), rule), 0);
            auto& out = sliver ? general : plain;
            for (int i = 0; i < 64 * 64; ++i)
                out.push_back(t.Pixel32(i % 64, i / 64));
        }
        ASSERT_EQ(plain, general) << "round " << round;
    }
}

// Narrow rows (at most 16 groups of four pixels) gather their coverage off
// CoverageRow. A strip inside the clip, far to one side of a shape, makes
// each of its rows wide and gives it four edges, so the general loop adds
// the spans in place instead. Small shapes, convex and not, some the width
// of that limit, some upright (repeated rows), reaching past the clip on
// the side away from the strip, must come out the same either way.
TEST(AntialiasedPath, NarrowRowsMatchWideOnes) {
    struct Layout {
        const char* what;
        PlumeRect clip;
        double shapeX0, shapeX1, stripX;
        int compareX0, compareX1;
    } layouts[] = {
        {"past the left and top", {3, 2, 125, 60}, -8, 40, 118, 0, 100},
        {"past the right and bottom", {0, 4, 100, 58}, 64, 118, 2.5, 20, 128},
    };
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    for (const Layout& l : layouts)
        for (int round = 0; round < 200; ++round) {
            const double size = round % 3 == 0 ? 50 + 20 * u(rng) : 1 + 30 * u(rng);
            const double cx = l.shapeX0 + (l.shapeX1 - l.shapeX0) * u(rng), cy = 64 * u(rng);
            std::vector<PlumePoint> shape;
            if (round % 5 == 0) {
                shape = Square(cx - size / 2, cy - size / 3, cx + size / 2, cy + size / 3);
            } else {
                // Convex when the corners go round in order, else jumbled.
                const int corners = 3 + round % 4;
                const bool convex = round % 2 == 0;
                const double a0 = 6.3 * u(rng);
                for (int k = 0; k < corners; ++k) {
                    const double a = convex ? a0 + 6.283 * k / corners : 6.3 * u(rng);
                    const double r = size / 2 * (convex ? 1 : u(rng));
                    shape.push_back(P(cx + r * std::cos(a), cy + r * std::sin(a)));
                }
            }
            const int rule = round % 4 < 2 ? 0 : 1;
            std::vector<uint32_t> narrow, wide;
            for (bool strip : {false, true}) {
                PixelTarget t(128, 64, true);
                PlumeSetClipRect(&l.clip);
                std::vector<PlumePoint> pts = shape;
                std::vector<uint8_t> verbs(pts.size(), PlumeLineTo);
                verbs[0] = PlumeMoveTo;
                if (strip) {
                    const double x = l.stripX;
                    for (PlumePoint q : {P(x, -5), P(x + 1, -5), P(x + 1, 70), P(x, 70)})
                        pts.push_back(q);
                    verbs.insert(verbs.end(), {PlumeMoveTo, PlumeLineTo, PlumeLineTo, PlumeLineTo});
                }
                ASSERT_EQ(PlumeFillPath(pts.data(), verbs.data(), static_cast<int>(pts.size()), rule), 0);
                for (int y = 0; y < 64; ++y)
                    for (int x = l.compareX0; x < l.compareX1; ++x)
                        (strip ? wide : narrow).push_back(t.Pixel32(x, y));
            }
            ASSERT_EQ(narrow, wide) << l.what << ", round " << round;
        }
}

TEST(AntialiasedPath, RefusesTargetsWiderThanTheRowBuffers) {
    TestTarget t(MaxAntialiasWidth + 1, 1, 8);
    PlumeSetAntialias(1);
    PlumeSetColour(0);
    EXPECT_EQ(FillPolygon(Square(0, 0, 1, 1)), -1);
    EXPECT_EQ(ErrorCode(), PlumeErrNoAntialias);
    PlumeSetAntialias(0);
    EXPECT_EQ(FillPolygon(Square(0, 0, 1, 1)), 0);
}

} // namespace
