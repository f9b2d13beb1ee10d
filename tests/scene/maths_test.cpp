// Vector and matrix conventions, the random sequence, the camera.
#include "base/rect.h"
#include "scene/matrix.h"
#include "scene/scenerandom.h"
#include "scene/solid.h"
#include "scene/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Checks the arithmetic under the scene's drawing with inputs whose results can be worked out by
// hand. Matrix and vector results go through ExpectNear, whose 1e-12 absorbs rounding such as a
// cosine of 90 degrees that is not quite 0. Camera tests send a point through SceneView and
// ProjectPoint to ProjectVertices and compare 16.16 fixed-point coordinates exactly. The random
// test writes the global SceneRandomState, so it sets it back to 1 at the end.
void ExpectNear(const Vector4& v, double x, double y, double z, double w) {
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
    EXPECT_NEAR(v.w, w, 1e-12);
}

TEST(Matrix, RotationsAndTranslationsPostMultiply) {
    struct Case {
        const char* name;
        std::function<void(Matrix4&)> build;
        Vector4 in, out;
    };
    const Case cases[] = {
        {"RotateZ 90", [](Matrix4& m) { m.RotateZ(90); }, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"RotateX 90", [](Matrix4& m) { m.RotateX(90); }, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"RotateY 90", [](Matrix4& m) { m.RotateY(90); }, {0, 0, 1, 1}, {1, 0, 0, 1}},
        // The last call acts first: the point turns, then moves.
        {"TranslateX 2 then RotateZ 90",
         [](Matrix4& m) { m.TranslateX(2).RotateZ(90); },
         {1, 0, 0, 1},
         {2, 1, 0, 1}},
        {"direction ignores translation",
         [](Matrix4& m) { m.TranslateY(5).TranslateZ(-3); },
         {1, 2, 3, 0},
         {1, 2, 3, 0}},
        {"point takes translation",
         [](Matrix4& m) { m.TranslateY(5).TranslateZ(-3); },
         {1, 2, 3, 1},
         {1, 7, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 m;
        c.build(m);
        // Vectors are columns on the right. With TranslateX(2).RotateZ(90), (1,0,0) turns to
        // (0,1,0) and moves to (2,1,0); the opposite order would give (0,3,0).
        ExpectNear(m * c.in, c.out.x, c.out.y, c.out.z, c.out.w);
    }
}

TEST(Matrix, ProductMatchesChainedCalls) {
    Matrix4 chained;
    chained.RotateX(30).TranslateZ(4).RotateY(-70);
    Matrix4 a, b, c;
    a.RotateX(30);
    b.TranslateZ(4);
    c.RotateY(-70);
    // Turns about different axes do not commute, so a call that multiplied on the wrong side would
    // show here.
    const Matrix4 product = a * b * c;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(product.m[r][k], chained.m[r][k], 1e-12);
}

TEST(Matrix, LookAtMovesTheEyeToTheOrigin) {
    Matrix4 m;
    m.LookAt({0, 0, -33, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
    // The eye is at z = -33 looking along +z, so view depth is z + 33: 0 becomes 33 and 3 becomes
    // 36, with x and y not mirrored.
    ExpectNear(m * Vector4(0, 0, 0, 1), 0, 0, 33, 1);
    ExpectNear(m * Vector4(1, 2, 3, 1), 1, 2, 36, 1);
}

TEST(Vector, NormalizeTolerance) {
    Vector4 zero(0, 0, 0);
    // There is no guard for zero length: 0/0 makes the components NaN.
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));

    // A length off by 5e-7 is within the tolerance, one off by 2e-6 is rescaled. The 7 in w must
    // stay out of the length, or far.x would come out near 0.14.
    Vector4 close(1.0000005, 0, 0, 7);
    close.Normalize();
    EXPECT_EQ(close.x, 1.0000005); // left bit for bit
    Vector4 far(1.000002, 0, 0, 7);
    far.Normalize();
    EXPECT_EQ(far.x, 1.0);
    EXPECT_EQ(far.w, 7.0); // w is never touched

    const Vector4 c = Cross({1, 0, 0, 5}, {0, 1, 0, 5});
    ExpectNear(c, 0, 0, 1, 0);
    // 4 + 10 + 18 = 32; counting w would add 10000.
    EXPECT_EQ(Dot({1, 2, 3, 100}, {4, 5, 6, 100}), 32.0);
}

TEST(SceneRandom, ClassicSequenceFromOne) {
    SceneRandomState = 1;
    EXPECT_EQ(SceneRandom(), 41);
    EXPECT_EQ(SceneRandom(), 18467);
    EXPECT_EQ(SceneRandom(), 6334);
    EXPECT_EQ(SceneRandom(), 26500);
    SceneRandomState = 1;
}

TEST(Rect, WindowsRules) {
    const Rect a{0, 0, 10, 10}, touching{10, 0, 20, 10}, empty{5, 5, 5, 9};
    // Right and bottom edges are exclusive, so rectangles meeting at x = 10 share no pixel.
    EXPECT_FALSE(IntersectRect(nullptr, a, touching));
    EXPECT_TRUE(IntersectRect(nullptr, a, Rect{9, 9, 12, 12}));
    EXPECT_EQ(UnionRect(a, empty), a);
    EXPECT_EQ(UnionRect(empty, empty), Rect{});
    EXPECT_EQ(UnionRect(a, touching), (Rect{0, 0, 20, 10}));

    Rect zeroWidth{5, 5, 5, 9}, inverted{5, 5, 4, 9}, zero{};
    EXPECT_FALSE(CheckRectEmpty(zeroWidth)); // the scene's own rule: only all-zero or inverted
    // The check also writes: an inverted rectangle is reset to all zeros.
    EXPECT_TRUE(CheckRectEmpty(inverted));
    EXPECT_EQ(inverted, Rect{});
    EXPECT_TRUE(CheckRectEmpty(zero));
}

// The scene's camera on a surface of the given width.
CC3DView SceneView(int width) {
    return CC3DView({0, 0, width, 480}, {0, 0, -33, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 24, 11);
}

// Projects one world point as the objects do (vertex 0 of eight).
ProjectedVertex ProjectPoint(const CC3DView& view, Vector4 p, double* depth = nullptr) {
    Vector4 v[8];
    // All eight corners are the same point, so the depth returned for the set is that point's own.
    for (Vector4& x : v)
        x = p;
    ProjectedVertex out[8];
    const double d = ProjectVertices(view.viewMatrix, view.projection, Matrix4(), v, out);
    if (depth) *depth = d;
    return out[0];
}

TEST(View, ProjectionOfTheSceneCamera) {
    const CC3DView view = SceneView(640);
    // Pixels per world unit at depth 33, about 42.3, cut to a whole 16.16 value. The y axis uses
    // the same factor, taken from the width and not the height.
    const int32_t unit = static_cast<int32_t>(640.0 * 65536 * 24 / (11 * 33));
    const ProjectedVertex x = ProjectPoint(view, {1, 0, 0, 1});
    EXPECT_EQ(x.x, unit);
    EXPECT_EQ(x.y, 0);
    EXPECT_EQ(ProjectPoint(view, {0, 1, 0, 1}).y, unit);
    // At camera depth 24 half the view width lands on the right edge.
    const ProjectedVertex edge = ProjectPoint(view, {5.5, 0, -9, 1});
    // 320 pixels right of the centre, times 65536.
    EXPECT_EQ(edge.x, 20971520);
    EXPECT_EQ(edge.visible, 1);
}

TEST(View, VerticesAtOrBehindTheEyeAreInvisibleButCountForDepth) {
    const CC3DView view = SceneView(640);
    double depth = 0;
    EXPECT_EQ(ProjectPoint(view, {0, 0, -33, 1}, &depth).visible, 0);
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(ProjectPoint(view, {3, 0, -40, 1}, &depth).visible, 0);
    // -40 + 33 = -7: the depth is reported even though the vertex is not visible.
    EXPECT_EQ(depth, -7.0);
}

TEST(View, DegenerateConstruction) {
    // Width 0: everything lands on the centre.
    const ProjectedVertex centre = ProjectPoint(SceneView(0), {2, 1, 0, 1});
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.y, 0);
    EXPECT_EQ(centre.visible, 1);
    // Zero distance and width behave as 1.
    const CC3DView zero({0, 0, 100, 100}, {0, 0, -33, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0, -0.0);
    // -0.0 equals zero too, so it must also be replaced by 1 before it divides.
    EXPECT_EQ(zero.projection.m[0][0], 100.0 * 65536);
    EXPECT_EQ(zero.projection.m[3][2], 1.0);
    EXPECT_EQ(zero.projection.m[3][3], 0.0);
}

} // namespace

namespace {

// A face is turned toward the viewer when p0, p1, p2 run clockwise with y up. The comparison is
// strict, so a zero area counts as turned away.
TEST(Solid, FacingTestIsExact) {
    struct Case {
        const char* name;
        PlumePoint p0, p1, p2;
        bool facing;
    };
    constexpr int32_t big = 0x40000000; // products far beyond 32 bits
    const Case cases[] = {
        {"turned toward the viewer", {0, 10}, {0, 0}, {10, 0}, true},
        {"turned away", {10, 0}, {0, 0}, {0, 10}, false},
        {"edge-on", {0, 0}, {5, 5}, {10, 10}, false},
        {"all in one point", {7, 7}, {7, 7}, {7, 7}, false},
        {"large toward", {0, big}, {0, 0}, {big, 0}, true},
        {"large away", {big, 0}, {0, 0}, {0, big}, false},
        // The products differ by 1 near 2^60: rounding through doubles would call it edge-on.
        {"nearly edge-on", {big + 1, big}, {0, 0}, {big, big - 1}, true},
        // Corners far off the screen (a huge cube seen close): the
        // differences themselves need 33 bits.
        {"spread toward", {INT32_MIN, 0}, {INT32_MAX, 0}, {INT32_MAX, INT32_MAX}, true},
        {"spread away", {INT32_MAX, 0}, {INT32_MIN, 0}, {INT32_MIN, INT32_MAX}, false},
        {"spread tall", {0, INT32_MIN}, {0, INT32_MAX}, {INT32_MAX, INT32_MAX}, false},
        {"spread wide", {-3 << 29, 0}, {3 << 29, 0}, {3 << 29, 1 << 20}, true},
        {"spread both ways", {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN}, false},
    };
    // In "spread wide" the x difference is -3 * 2^30, which wrapped to 32 bits turns positive and
    // flips the answer. In "spread both ways" one product is (2^32 - 1)^2, too large even for a
    // signed 64-bit integer, so the sign must be found without wrapping there either.
    for (const Case& c : cases)
        EXPECT_EQ(FacesViewer(c.p0, c.p1, c.p2), c.facing) << c.name;
}

} // namespace
