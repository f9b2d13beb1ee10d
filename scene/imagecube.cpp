// The picture cubes: orbit and tumble from the local time, integer facing
// test, lit picture faces, letterboxing and the face-0 logo timer.
#include "scene/imagecube.h"

#include "images/faceimage.h"
#include "images/picturefolder.h"
#include "scene/frameclock.h"
#include "scene/scenerandom.h"
#include "scene/solid.h"
#include "surface/plumeregion.h"

#include <cmath>

namespace {

// Vertex orders: the first three give the outward normal, P0->P1 the picture's
// width and P0->P3 its height.
constexpr uint8_t kFaceVertices[6][4] = {
    {3, 1, 5, 7}, // +x: Image1, alternating with the logo
    {2, 0, 1, 3}, // -z
    {0, 4, 5, 1}, // -y
    {4, 6, 7, 5}, // +z
    {6, 2, 3, 7}, // +y
    {0, 2, 6, 4}, // -x
};

// Pictures within 10 % of square are stretched over the whole face.
constexpr double kSquareTolerance = 0.1;
// Pixels per metre assumed when a picture records none (96 dpi).
constexpr int32_t kDefaultResolution = 3780;
// The letterboxed picture runs 1 % past the face edges it spans, so the face
// outline, not the picture's edge, makes the border there.
constexpr double kOverhang = 0.01;

struct Pt {
    double x, y;
};
Pt operator+(Pt a, Pt b) {
    return {a.x + b.x, a.y + b.y};
}
Pt operator-(Pt a, Pt b) {
    return {a.x - b.x, a.y - b.y};
}
Pt operator*(Pt a, double k) {
    return {a.x * k, a.y * k};
}
Pt Mid(Pt a, Pt b) {
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

int32_t Trunc32(double v) {
    if (!(v == v)) return 0;
    v = std::fmax(-9.2e18, std::fmin(9.2e18, v));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}
PlumePoint ToPoint(Pt p) {
    return {Trunc32(p.x), Trunc32(p.y)};
}

// The picture's corners on two opposite face edges a0-a1 and b0-b1: each
// edge shrinks by k either side of its midpoint, then the picture reaches
// 1 % past the edges it spans in full (from edge a toward edge b and back).
struct Band {
    Pt a0, a1, b0, b1;
};
Band Letterbox(Pt a0, Pt a1, Pt b0, Pt b1, double k, double overhang = kOverhang) {
    const Pt m = Mid(a0, a1), n = Mid(b0, b1);
    const Pt qa0 = m + (a0 - a1) * k, qa1 = m + (a1 - a0) * k;
    const Pt qb0 = n + (b0 - b1) * k, qb1 = n + (b1 - b0) * k;
    return {qa0 - (qb0 - qa0) * overhang, qa1 - (qb1 - qa1) * overhang, qb0 + (qb0 - qa0) * overhang,
            qb1 + (qb1 - qa1) * overhang};
}

double Length(PlumePoint a, PlumePoint b) {
    return std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y)) / 65536.0;
}

} // namespace

ImageCube::ImageCube(double size, double speed_, double phase_, FaceImage* const* faceImages,
                     const CubePictures* pictures)
    : SolidObject(speed_, phase_) {
    if (pictures) {
        smooth = pictures->smooth;
        fit = pictures->fit;
        folder = pictures->folder;
    }
    logoUntil = FrameClock + 1000u * static_cast<uint32_t>(SceneRandom() & 15);
    SetCorners(size, size, size);
    for (int f = 0; f < 6; ++f) {
        Face& face = faces[f];
        for (int k = 0; k < 4; ++k)
            face.vertex[k] = kFaceVertices[f][k];
        face.normal = FaceNormal(vertices, face.vertex);
        face.image = faceImages ? faceImages[f] : nullptr;
        face.fromFolder = folder && !pictures->fixed[f];
    }
}

ImageCube::~ImageCube() {
    for (int set = 0; set < kPictureSets; ++set)
        ReleasePictureSet(set);
}

void ImageCube::ReleasePictureSet(int set) {
    for (Face& face : faces) {
        FolderPicture& picture = face.folder[set];
        if (picture.image) folder->Give(picture.image);
        picture = {};
    }
}

void ImageCube::Animate(double time_, const Matrix4& view, const Matrix4& projection) {
    const double a = BeginAnimate(time_, view, projection) * kDegToRad;
    const double s = 60.0 * a;
    // The orbit turns with the scene time itself, so all cubes turn together.
    model.SetIdentity()
        .RotateZ(49.0 * time_)
        .RotateX(5.0)
        .TranslateX(3.0 * std::sin(s))
        .TranslateY(0.5 * std::sin(180.0 * a))
        .TranslateZ(8.0 * std::cos(s))
        .RotateX(360.0 * std::sin(13.0 * a))
        .RotateY(360.0 * std::cos(15.0 * a))
        .RotateZ(360.0 * std::sin(19.0 * a));
    Project(view, projection);
}

const Rect* ImageCube::Draw(PlumeRegion* surface) {
    BeginDrawnRect(surface);
    for (int k = 0; k < 6; ++k) {
        PlumePoint p[4];
        if (!FaceCorners(projected, faces[k].vertex, p)) continue;
        if (FacesViewer(p[0], p[1], p[2])) {
            DrawFace(surface, k, p);
            continue;
        }
        // Never seen happening: the face is turned away.
        if (k == 0 && logoUntil < FrameClock) SwitchLogo();
        if (faces[k].fromFolder) NextFolderPicture(faces[k]);
        faces[k].folder[pictureSet].seen = true;
    }
    return EndDrawnRect(surface);
}

void ImageCube::NextFolderPicture(Face& face) {
    FolderPicture& current = face.folder[pictureSet];
    if (current.image && !(current.shown && FrameClock - current.shownSince >= kMinShownMs)) return;
    FaceImage* next = folder->Take();
    if (!next) return; // nothing ready: the face keeps what it shows
    folder->Give(current.image);
    current.image = next;
    current.shown = false;
}

void ImageCube::SwitchLogo() {
    if (showLogo == 1) {
        showLogo = 0;
        logoUntil = FrameClock + 15000u + 1000u * static_cast<uint32_t>(SceneRandom() % 16);
    } else {
        showLogo = 1;
        logoUntil = FrameClock + 3000u + 1000u * static_cast<uint32_t>(SceneRandom() % 6);
    }
}

ImageCube::ImagePlacement ImageCube::PlaceImage(const BITMAPINFOHEADER* image, const PlumePoint (&p)[4],
                                                int32_t fitMode) {
    const double xres = image->biXPelsPerMeter ? image->biXPelsPerMeter : kDefaultResolution;
    const double yres = image->biYPelsPerMeter ? image->biYPelsPerMeter : kDefaultResolution;
    const double width = image->biWidth / xres;
    const double height = std::fabs(static_cast<double>(image->biHeight)) / yres;
    const double aspect = width / height;
    if (std::fabs(aspect - 1.0) <= kSquareTolerance) return {{p[0], p[1], p[3], p[2]}, 0};

    const Pt P0{double(p[0].x), double(p[0].y)}, P1{double(p[1].x), double(p[1].y)},
        P2{double(p[2].x), double(p[2].y)}, P3{double(p[3].x), double(p[3].y)};
    if (fitMode == 1) {
        // Cropped: the short side spans the face, the long one reaches past
        // its edges by the same rule, growing instead of shrinking; the face
        // outline cuts it.
        if (height <= width) {
            const Band band = Letterbox(P0, P1, P3, P2, 0.5 * aspect, 0.0);
            return {{ToPoint(band.a0), ToPoint(band.a1), ToPoint(band.b0), ToPoint(band.b1)}, 0};
        }
        const Band band = Letterbox(P0, P3, P1, P2, 0.5 / aspect, 0.0);
        return {{ToPoint(band.a0), ToPoint(band.b0), ToPoint(band.a1), ToPoint(band.b1)}, 0};
    }
    if (height <= width) {
        // Wide: the height edges P0-P3 and P1-P2 shrink to 1/aspect.
        const Band band = Letterbox(P0, P3, P1, P2, 0.5 / aspect);
        return {{ToPoint(band.a0), ToPoint(band.b0), ToPoint(band.a1), ToPoint(band.b1)}, 1};
    }
    // Tall: the width edges P0-P1 and P3-P2 shrink to aspect.
    const Band band = Letterbox(P0, P1, P3, P2, 0.5 * aspect);
    return {{ToPoint(band.a0), ToPoint(band.a1), ToPoint(band.b0), ToPoint(band.b1)}, 1};
}

double ImageCube::TexelsPerPixel(const BITMAPINFOHEADER* image, const ImagePlacement& place) {
    // The corners come as texel (0,0), (W,0), (0,H), (W,H).
    const PlumePoint* c = place.corner;
    const double across = (Length(c[0], c[1]) + Length(c[2], c[3])) / 2.0;
    const double along = (Length(c[0], c[2]) + Length(c[1], c[3])) / 2.0;
    const double width = image->biWidth, height = std::fabs(double(image->biHeight));
    const double perPixelAcross = across > 0.0 ? width / across : 1e9;
    const double perPixelAlong = along > 0.0 ? height / along : 1e9;
    return std::fmax(perPixelAcross, perPixelAlong);
}

void ImageCube::DrawFace(PlumeRegion* surface, int k, const PlumePoint (&p)[4]) {
    Face& face = faces[k];
    FaceImage* source = face.image;
    FolderPicture* picture = nullptr;
    if (face.fromFolder) {
        picture = &face.folder[pictureSet];
        // A surface's first frame: nobody has seen the face yet.
        if (!picture->seen && !picture->image) NextFolderPicture(face);
        picture->seen = true;
        source = picture->image;
    }
    const bool logo = k == 0 && showLogo == 1;
    FacePicture image = logo ? GetDefaultPicture(0.0) : GetImagePicture(source, 0.0);
    if (!image.dib) return; // no logo either: nothing to show
    if (picture && picture->image && !logo && !picture->shown) {
        picture->shown = true;
        picture->shownSince = FrameClock;
    }
    const double brightness = FaceBrightness(model, face.normal, light, 0.65);
    const ImagePlacement place = PlaceImage(image.dib, p, fit);
    if (smooth) {
        // The placement stays the full picture's; a level maps onto it whole.
        const double texels = TexelsPerPixel(image.dib, place);
        image = logo ? GetDefaultPicture(texels) : GetImagePicture(source, texels);
    }
    surface->SetBitmapFill(image, place.corner[0], place.corner[1], place.corner[2], place.corner[3],
                           brightness, place.fillMode, kTransparency, 0);
    surface->FillQuad(p[0], p[1], p[2], p[3]);
}
