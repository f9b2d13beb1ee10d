// The small boxes: placement from the local time alone, integer facing test,
// flat colour lit by the scene's one light.
#include "scene/box3d.h"

#include "scene/solid.h"
#include "surface/plumeregion.h"

#include <cmath>

namespace {

struct FaceDef {
    uint8_t vertex[4];
    uint8_t colour[4];
};
// Drawing order; each vertex order turns the outward normal toward the viewer.
constexpr FaceDef kFaces[6] = {
    {{2, 6, 4, 0}, {255, 0, 0, 128}},   // -x
    {{3, 2, 0, 1}, {0, 255, 0, 128}},   // -z
    {{1, 0, 4, 5}, {0, 0, 255, 128}},   // -y
    {{5, 4, 6, 7}, {255, 0, 255, 128}}, // +z
    {{7, 6, 2, 3}, {255, 255, 0, 128}}, // +y
    {{1, 5, 7, 3}, {0, 255, 255, 128}}, // +x
};

} // namespace

Box3d::Box3d(double sx, double sy, double sz, double speed_, double phase_) : SolidObject(speed_, phase_) {
    SetCorners(sx, sy, sz);
    for (int f = 0; f < 6; ++f) {
        Face& face = faces[f];
        for (int k = 0; k < 4; ++k) {
            face.vertex[k] = kFaces[f].vertex[k];
            face.colour[k] = kFaces[f].colour[k];
        }
        face.normal = FaceNormal(vertices, face.vertex);
    }
}

void Box3d::Animate(double time_, const Matrix4& view, const Matrix4& projection) {
    const double a = BeginAnimate(time_, view, projection) * kDegToRad;
    model.SetIdentity()
        .TranslateX(-4.0 * std::sin(56.0 * a))
        .TranslateY(-3.0 * std::sin(39.0 * a))
        .TranslateZ(8.0 * std::sin(45.0 * a))
        .RotateX(360.0 * std::sin(26.0 * a))
        .RotateY(360.0 * std::cos(31.0 * a))
        .RotateZ(360.0 * std::sin(43.0 * a));
    Project(view, projection);
}

const Rect* Box3d::Draw(PlumeRegion* surface) {
    BeginDrawnRect(surface);
    for (const Face& face : faces) {
        PlumePoint p[4];
        if (FaceCorners(projected, face.vertex, p) && FacesViewer(p[0], p[1], p[2]))
            DrawFace(surface, face, p);
    }
    return EndDrawnRect(surface);
}

void Box3d::DrawFace(PlumeRegion* surface, const Face& face, const PlumePoint (&p)[4]) {
    // May reach 1.15; the surface clamps it, so a face toward the light is full colour.
    const double brightness = FaceBrightness(model, face.normal, light, 0.8);
    surface->SetColour(face.colour[0], face.colour[1], face.colour[2], face.colour[3], brightness,
                       kTransparency);
    surface->FillQuad(p[0], p[1], p[2], p[3]);
}
