// ImageCube: a picture cube circling the centre on a tilted orbit while it
// tumbles; each face shows its picture in perspective, letterboxed when the
// picture is clearly not square. Face 0 shows the built-in logo from time to
// time, switching only while it is turned away from the viewer; with a
// picture folder it never does: the faces show the user's photos only.
#pragma once

#include "render/plume.h"
#include "scene/solid.h"

#include <cstdint>

class FaceImage;
class PictureSource;

// How the cubes of a scene show their pictures.
struct CubePictures {
    int32_t smooth = 0;       // 1: faces drawn smaller than their picture take its halvings
    int32_t fit = 0;          // pictures that are not square: 0 letterboxed, 1 cropped to fill the face
    uint32_t shownMs = 10000; // a folder picture stays at least this long on screen ("Cube" "PictureTime")
    // Pictures for the faces no image fixes (not owned; outlives the cubes).
    PictureSource* folder = nullptr;
    bool fixed[6] = {}; // faces whose image the settings name
};

class ImageCube : public SolidObject {
  public:
    ImageCube() : ImageCube(1.0, 1.0, 0.0, nullptr) {}
    // faceImages: six borrowed images (entries may be null), or null for none.
    // pictures: null for the plain cube (no halvings, letterboxed, no folder).
    ImageCube(double size, double speed, double phase, FaceImage* const* faceImages,
              const CubePictures* pictures = nullptr);
    // Gives every folder picture back.
    ~ImageCube() override;
    // Gives back the folder pictures of one set: its next frame is a new
    // surface's first.
    void ReleasePictureSet(int set);

    void Animate(double time, const Matrix4& view, const Matrix4& projection) override;
    const Rect* Draw(PlumeRegion* surface) override;

    // Surfaces (monitors) that each show their own folder pictures; the
    // animation says which one a frame is for.
    static constexpr int kPictureSets = 8;
    // A folder picture stays at least shownMs on screen (CubePictures); it
    // changes only while its face is turned away.

    struct FolderPicture {
        FaceImage* image = nullptr; // one reference, from the folder
        uint32_t shownSince = 0;    // FrameClock when it was first drawn facing the viewer
        bool shown = false;
        bool seen = false; // the face has been drawn on this surface
    };

    struct Face {
        int32_t corners = 4;
        uint8_t vertex[4];
        Vector4 normal;             // outward, object space
        FaceImage* image = nullptr; // borrowed from the settings; null = logo
        bool fromFolder = false;    // takes its pictures from the folder instead
        FolderPicture folder[kPictureSets];
    };

    // Where a picture lands on a face whose projected corners are P0..P3 (its
    // width along P0->P1, height along P0->P3), in the order the surface
    // takes them; fill mode 0 stretches, 1 letterboxes with a grey border.
    struct ImagePlacement {
        PlumePoint corner[4];
        int32_t fillMode;
    };
    // fit 1 crops instead: the picture's short side spans the face and the
    // rest reaches past its edges (fill mode 0).
    static ImagePlacement PlaceImage(const BITMAPINFOHEADER* image, const PlumePoint (&p)[4],
                                     int32_t fit = 0);
    // How many texels of image one screen pixel spans where it is placed so:
    // the larger of its width and height over the mean length of the
    // placement's edges along them.
    static double TexelsPerPixel(const BITMAPINFOHEADER* image, const ImagePlacement& place);

    static constexpr int32_t kTransparency = PlumeTransparencyWord(kPlumeBlendType, 64); // blend, amount 64

    uint32_t logoUntil;
    int32_t showLogo = 0;
    Face faces[6];
    int32_t smooth = 0;
    int32_t fit = 0;
    uint32_t shownMs = 10000;
    PictureSource* folder = nullptr;
    int pictureSet = 0; // the set of folder pictures the next Draw shows
    // Makes set the one the next Draw shows. Each set (surface) also has its
    // own face-0 logo timer, logoUntil and showLogo being the selected set's:
    // a face turned away on one monitor may face the viewer on another.
    void SelectPictureSet(int set);

  private:
    struct LogoTimer {
        uint32_t until;
        int32_t show;
    };
    LogoTimer logoOf[kPictureSets]; // every set's but the selected one's, which is in logoUntil, showLogo
    void DrawFace(PlumeRegion* surface, int k, const PlumePoint (&p)[4]);
    void SwitchLogo();
    // The face's next folder picture, when one is ready and the face may
    // change (nothing shown yet, or shown shownMs). Only while nobody
    // can see the face.
    void NextFolderPicture(Face& face);
};
