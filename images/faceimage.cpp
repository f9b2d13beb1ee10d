// The image list and the sharing rules: one object per name, counted holders,
// the logo wherever a picture is missing.
#include "images/faceimage.h"

#include "images/dib.h"

#include <new>
#include <utility>

// Opening a name searches the list first and calls the loader only on a miss; the constructor then
// links the new object in with one reference, and the release that drops the count to zero deletes
// it, which unlinks it. Drawing goes through GetImagePicture to the image's GetPicture, which
// picks a level built on the first draw that needs one. Images without a picture share the logo
// state below, so SetDefaultDib has to run before TileDefaultDib. Nothing here locks.
FaceImage* ImageList = nullptr;

namespace {
const BITMAPINFOHEADER* DefaultDib = nullptr;
// What is made of the logo: dropped when another logo is set.
TiledCopy logoTiled;
MipLevels logoLevels;
bool logoLevelsTried = false;
} // namespace

FaceImage::FaceImage(std::string imageName) : next(ImageList), name(std::move(imageName)) {
    if (next) next->prev = this;
    ImageList = this;
}

FaceImage::~FaceImage() {
    if (prev)
        prev->next = next;
    else
        ImageList = next;
    if (next) next->prev = prev;
}

const BITMAPINFOHEADER* FaceImage::GetDib() {
    return DefaultDib;
}

FacePicture FaceImage::GetPicture(double texelsPerPixel) {
    const BITMAPINFOHEADER* dib = GetDib();
    // Compares pointers, so a derived class whose GetDib falls back to the logo also gets the
    // logo's tiled copy and levels.
    return dib == DefaultDib ? GetDefaultPicture(texelsPerPixel) : FacePicture(dib);
}

void FaceImage::SetTime(uint32_t now) {
    time = now;
}

BitmapImage::BitmapImage(std::string imageName, BITMAPINFOHEADER* picture)
    : BitmapImage(std::move(imageName), picture, TiledCopy(picture), MipLevels()) {}

// The flag reads the member levels, not the moved-from parameter, so levels must stay declared
// before levelsTried.
BitmapImage::BitmapImage(std::string imageName, BITMAPINFOHEADER* picture, TiledCopy madeTiled,
                         MipLevels madeLevels)
    : FaceImage(std::move(imageName)), dib(picture), tiled(std::move(madeTiled)),
      levels(std::move(madeLevels)), levelsTried(levels.Count() > 0) {}

BitmapImage::~BitmapImage() {
    FreeDib(dib);
}

const BITMAPINFOHEADER* BitmapImage::GetDib() {
    return dib ? dib : FaceImage::GetDib();
}

FacePicture BitmapImage::GetPicture(double texelsPerPixel) {
    if (!dib) return FaceImage::GetPicture(texelsPerPixel);
    if (!levelsTried && texelsPerPixel >= 2.0) {
        levelsTried = true; // without memory for them the picture stays as it is
        levels.Build(dib);
    }
    return levels.Pick(FacePicture(dib, tiled.Get()), texelsPerPixel);
}

FaceImage* FindImage(std::string_view name) {
    for (FaceImage* image = ImageList; image; image = image->next) {
        if (image->name == name) {
            ++image->refCount;
            return image;
        }
    }
    return nullptr;
}

void ReleaseImage(FaceImage* image) {
    // An image opened once and found once holds 2: the first release leaves 1, the second deletes
    // it.
    if (image && --image->refCount <= 0) delete image;
}

void DeleteAllImages() {
    // Ends because each destructor moves ImageList on to the next image.
    while (ImageList)
        delete ImageList;
}

void SetTimeAll(uint32_t now) {
    // The next link is read after SetTime returns, so SetTime must not delete its own image.
    for (FaceImage* image = ImageList; image; image = image->next)
        image->SetTime(now);
}

const BITMAPINFOHEADER* GetImageDib(FaceImage* image) {
    return image ? image->GetDib() : DefaultDib;
}

FacePicture GetImagePicture(FaceImage* image, double texelsPerPixel) {
    return image ? image->GetPicture(texelsPerPixel) : GetDefaultPicture(texelsPerPixel);
}

FacePicture GetDefaultPicture(double texelsPerPixel) {
    const FacePicture logo(DefaultDib, logoTiled.Get());
    // Written as a negation so that a NaN scale also gets the plain logo.
    if (!DefaultDib || !(texelsPerPixel >= 2.0)) return logo;
    if (!logoLevelsTried) {
        logoLevelsTried = true;
        logoLevels.Build(DefaultDib);
    }
    return logoLevels.Pick(logo, texelsPerPixel);
}

const BITMAPINFOHEADER* GetDefaultDib() {
    return DefaultDib;
}

void SetDefaultDib(const BITMAPINFOHEADER* dib) {
    DefaultDib = dib;
    logoTiled.Reset();
    logoLevels.Clear();
    logoLevelsTried = false;
}

void TileDefaultDib() {
    logoTiled = TiledCopy(DefaultDib);
}

FaceImage* OpenBitmapImage(std::string_view name) {
    return OpenBitmapImageWith(name, &LoadDibFile);
}

FaceImage* OpenBitmapImageWith(std::string_view name, BITMAPINFOHEADER* (*load)(const char* fileName)) {
    if (FaceImage* shared = FindImage(name)) return shared;
    // A string_view need not end in a null character, which the loader's C string needs.
    const std::string fileName(name);
    BITMAPINFOHEADER* dib = load(fileName.c_str());
    if (!dib) return nullptr;
    auto* image = new (std::nothrow) BitmapImage(fileName, dib);
    // When the allocation fails no constructor has taken the block, so it is freed here.
    if (!image) FreeDib(dib);
    return image;
}
