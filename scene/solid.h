// What the cubes and boxes share: eight corners projected once per frame,
// outward face normals from the vertex order, corners on the screen, the
// integer facing test, and the shading by the scene's one fixed light.
#pragma once

#include "render/plume.h"
#include "scene/matrix.h"
#include "scene/threedobject.h"
#include "scene/view.h"

#include <cstdint>

// Normalize(Cross(c - a, b - a)) of the face's first three vertices: with the
// scene's vertex orders it points out of the solid.
Vector4 FaceNormal(const Vector4 (&vertices)[8], const uint8_t (&vertex)[4]);

// (1, -1, 2) normalised: the world direction the light travels.
Vector4 SceneLight();

// The face's projected corners; false when one lies at or behind the eye.
bool FaceCorners(const ProjectedVertex (&projected)[8], const uint8_t (&vertex)[4], PlumePoint (&out)[4]);

// The facing test in exact products: true when p0, p1, p2 turn toward the
// viewer; an edge-on face does not. Corners far off the screen are up to
// 2^32 apart, so the differences are taken in 64 bits and their products,
// up to 2^64, in 128.
inline bool FacesViewer(const PlumePoint& p0, const PlumePoint& p1, const PlumePoint& p2) {
    using Wide = __int128;
    const Wide a = Wide{int64_t{p0.x} - p1.x} * (int64_t{p2.y} - p1.y);
    const Wide b = Wide{int64_t{p2.x} - p1.x} * (int64_t{p0.y} - p1.y);
    return a < b;
}

// 0.35 ambient plus gain times the light falling on the rotated normal.
double FaceBrightness(const Matrix4& model, const Vector4& normal, const Vector4& light, double gain);

// A scene object with eight corners, tumbling in its own local time
// (scene time x speed + phase).
class SolidObject : public ThreeDObject {
  public:
    SolidObject(double speed, double phase);

    // Projects the eight corners through view * model and takes the nearest
    // camera depth as the sort key.
    virtual void Project(const Matrix4& view, const Matrix4& projection);

    Vector4 light;
    ProjectedVertex projected[8];
    Vector4 vertices[8];
    double speed;
    double phase;

  protected:
    // Corner i at (+-sx/2, +-sy/2, +-sz/2): + for x when bit 0 of i is set,
    // for y with bit 1, for z with bit 2.
    void SetCorners(double sx, double sy, double sz);
    // The base frame start, then time = local time; returns it.
    double BeginAnimate(double sceneTime, const Matrix4& view, const Matrix4& projection);
};
