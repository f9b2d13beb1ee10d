// Box3d: a small flat-shaded box of six fixed colours, one car of the train
// that chases along the scene's looping path.
#pragma once

#include "render/plume.h"
#include "scene/solid.h"

#include <cstdint>

class Box3d : public SolidObject {
  public:
    Box3d() : Box3d(1.0, 1.0, 1.0, 1.0, 0.0) {}
    Box3d(double sx, double sy, double sz, double speed, double phase);

    void Animate(double time, const Matrix4& view, const Matrix4& projection) override;
    const Rect* Draw(PlumeRegion* surface) override;

    struct Face {
        int32_t corners = 4;
        uint8_t vertex[4];
        uint8_t colour[4]; // red, green, blue, alpha
        Vector4 normal;    // outward, object space
    };

    // Blended with amount 64, where the surface draws see-through.
    static constexpr int32_t kTransparency = PlumeTransparencyWord(kPlumeBlendType, 64);

    Face faces[6];

  private:
    void DrawFace(PlumeRegion* surface, const Face& face, const PlumePoint (&p)[4]);
};
