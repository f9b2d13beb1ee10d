// The perspective camera and the per-object vertex projection.
#include "scene/view.h"

#include <cmath>

namespace {

// Truncation toward zero, keeping the low 32 bits as the scene always has.
// A vertex just in front of the eye can project beyond any integer; such
// values are held at the 64-bit limits first (NaN reads as 0).
int32_t ToScreen(double v) {
    constexpr double kLimit = 9.2e18;
    if (!(v == v)) return 0;
    if (v > kLimit)
        v = kLimit;
    else if (v < -kLimit)
        v = -kLimit;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

} // namespace

CC3DView::CC3DView(const Rect& rect, const Vector4& eye, const Vector4& target, const Vector4& up,
                   double viewDistance, double viewWidth)
    : CCAnimationView(rect) {
    Vector4 dir(target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0);
    dir.Normalize();
    viewMatrix.LookAt(eye, dir, up);
    if (viewWidth == 0.0) viewWidth = 1.0;
    if (viewDistance == 0.0) viewDistance = 1.0;
    const double w =
        static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(rect.right - rect.left) << 16));
    projection.m[0][0] = projection.m[1][1] = w / viewWidth;
    projection.m[3][2] = 1.0 / viewDistance;
    projection.m[3][3] = 0.0;
}

double ProjectVertices(const Matrix4& view, const Matrix4& projection, const Matrix4& model,
                       const Vector4 (&vertices)[8], ProjectedVertex (&out)[8]) {
    const Matrix4 mv = view * model;
    double depth = 1e10;
    for (int i = 0; i < 8; ++i) {
        const Vector4 c = mv * vertices[i];
        if (depth > c.z) depth = c.z;
        if (c.z > 0.0) {
            Vector4 h = projection * c;
            if (std::fabs(h.w - 1.0) > 1e-6) {
                h.x /= h.w;
                h.y /= h.w;
                h.z /= h.w;
            }
            out[i] = {ToScreen(h.x), ToScreen(h.y), 1};
        } else {
            out[i].visible = 0;
        }
    }
    return depth;
}
