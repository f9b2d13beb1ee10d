// ImageCube: a picture cube circling the centre on a tilted orbit while it
// tumbles; each face shows its picture in perspective, letterboxed when the
// picture is clearly not square. Face 0 shows the built-in logo from time to
// time, switching only while it is turned away from the viewer.
#pragma once

#include "render/plume.h"
#include "scene/solid.h"

#include <cstdint>

class FaceImage;

class ImageCube : public SolidObject {
  public:
    ImageCube() : ImageCube(1.0, 1.0, 0.0, nullptr) {}
    // faceImages: six borrowed images (entries may be null), or null for none.
    ImageCube(double size, double speed, double phase, FaceImage* const* faceImages);

    void Animate(double time, const Matrix4& view, const Matrix4& projection) override;
    const Rect* Draw(PlumeRegion* surface) override;

    struct Face {
        int32_t corners = 4;
        uint8_t vertex[4];
        Vector4 normal;             // outward, object space
        FaceImage* image = nullptr; // borrowed from the settings; null = logo
    };

    // Where a picture lands on a face whose projected corners are P0..P3 (its
    // width along P0->P1, height along P0->P3), in the order the surface
    // takes them; fill mode 0 stretches, 1 letterboxes with a grey border.
    struct ImagePlacement {
        PlumePoint corner[4];
        int32_t fillMode;
    };
    static ImagePlacement PlaceImage(const BITMAPINFOHEADER* image, const PlumePoint (&p)[4]);

    static constexpr int32_t kTransparency = PlumeTransparencyWord(kPlumeBlendType, 64); // blend, amount 64

    uint32_t logoUntil;
    int32_t showLogo = 0;
    Face faces[6];

  private:
    void DrawFace(PlumeRegion* surface, int k, const PlumePoint (&p)[4]);
    void SwitchLogo();
};
