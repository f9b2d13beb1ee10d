// Face normals, corners, facing and shading shared by cubes and boxes.
#include "scene/solid.h"

namespace {
Vector4 Sub(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0};
}
} // namespace

// Only the first three corners count, so the four must lie in one plane.
Vector4 FaceNormal(const Vector4 (&vertices)[8], const uint8_t (&vertex)[4]) {
    const Vector4& a = vertices[vertex[0]];
    // With corners a (0,0,0), b (1,0,0) and c (1,1,0) the product is (0,0,-1); swapping b and c
    // turns it round.
    Vector4 n = Cross(Sub(vertices[vertex[2]], a), Sub(vertices[vertex[1]], a));
    return n.Normalize();
}

Vector4 SceneLight() {
    return Vector4(1.0, -1.0, 2.0).Normalize();
}

bool FaceCorners(const ProjectedVertex (&projected)[8], const uint8_t (&vertex)[4], PlumePoint (&out)[4]) {
    for (int i = 0; i < 4; ++i) {
        const ProjectedVertex& v = projected[vertex[i]];
        // Corners before the hidden one are already in out, so out is usable only after true.
        if (!v.visible) return false;
        out[i] = {v.x, v.y};
    }
    return true;
}

double FaceBrightness(const Matrix4& model, const Vector4& normal, const Vector4& light, double gain) {
    Vector4 n = model * normal; // w = 0: only the rotation applies
    n.Normalize();
    // Negated because light is the direction of travel: a face turned straight into it gets d = 1.
    // With gain 0.5 that gives 0.85, and 60 degrees off gives 0.6.
    const double d = -Dot(n, light);
    return d > 0.0 ? 0.35 + gain * d : 0.35;
}

SolidObject::SolidObject(double speed_, double phase_) : light(SceneLight()), speed(speed_), phase(phase_) {}

void SolidObject::Project(const Matrix4& view, const Matrix4& projection) {
    depth = ProjectVertices(view, projection, model, vertices, projected);
}

void SolidObject::SetCorners(double sx, double sy, double sz) {
    // Corner 5 has bits 0 and 2 set: (+sx/2, -sy/2, +sz/2). The w of 1 lets translations move it.
    for (int i = 0; i < 8; ++i)
        vertices[i] = {(i & 1 ? 0.5 : -0.5) * sx, (i & 2 ? 0.5 : -0.5) * sy, (i & 4 ? 0.5 : -0.5) * sz, 1.0};
}

double SolidObject::BeginAnimate(double sceneTime, const Matrix4& view, const Matrix4& projection) {
    // Must come first: it stores the unscaled scene time and zeroes depth, which Project fills in
    // later.
    ThreeDObject::Animate(sceneTime, view, projection);
    time = sceneTime * speed + phase;
    return time;
}
