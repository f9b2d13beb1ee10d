// The image list and the sharing rules: one object per name, counted holders,
// the logo wherever a picture is missing.
#include "images/faceimage.h"

#include "images/dib.h"
#include "images/tiledcopy.h"

#include <new>
#include <utility>

FaceImage* ImageList = nullptr;

namespace {
const BITMAPINFOHEADER* DefaultDib = nullptr;
// The logo's halvings, made for the logo they were made of.
const BITMAPINFOHEADER* logoLevelsOf = nullptr;
MipLevels logoLevels;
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

const BITMAPINFOHEADER* FaceImage::GetSmoothDib(double texelsPerPixel) {
    return GetSmoothDefaultDib(texelsPerPixel);
}

void FaceImage::SetTime(uint32_t now) {
    time = now;
}

BitmapImage::BitmapImage(std::string imageName, BITMAPINFOHEADER* picture, MipLevels madeLevels)
    : FaceImage(std::move(imageName)), dib(picture), levels(std::move(madeLevels)),
      levelsTried(levels.Count() > 0) {
    AttachTiledCopy(dib);
}

BitmapImage::~BitmapImage() {
    FreeDib(dib);
}

const BITMAPINFOHEADER* BitmapImage::GetDib() {
    return dib ? dib : FaceImage::GetDib();
}

const BITMAPINFOHEADER* BitmapImage::GetSmoothDib(double texelsPerPixel) {
    if (!dib) return FaceImage::GetSmoothDib(texelsPerPixel);
    if (!levelsTried && texelsPerPixel >= 2.0) {
        levelsTried = true; // without memory for them the picture stays as it is
        levels.Build(dib);
    }
    return levels.Pick(dib, texelsPerPixel);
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
    if (image && --image->refCount <= 0) delete image;
}

void DeleteAllImages() {
    while (ImageList)
        delete ImageList;
}

void SetTimeAll(uint32_t now) {
    for (FaceImage* image = ImageList; image; image = image->next)
        image->SetTime(now);
}

const BITMAPINFOHEADER* GetImageDib(FaceImage* image) {
    return image ? image->GetDib() : DefaultDib;
}

const BITMAPINFOHEADER* GetSmoothImageDib(FaceImage* image, double texelsPerPixel) {
    return image ? image->GetSmoothDib(texelsPerPixel) : GetSmoothDefaultDib(texelsPerPixel);
}

const BITMAPINFOHEADER* GetSmoothDefaultDib(double texelsPerPixel) {
    if (!DefaultDib || !(texelsPerPixel >= 2.0)) return DefaultDib;
    if (logoLevelsOf != DefaultDib) {
        logoLevelsOf = DefaultDib;
        logoLevels.Build(DefaultDib);
    }
    return logoLevels.Pick(DefaultDib, texelsPerPixel);
}

const BITMAPINFOHEADER* GetDefaultDib() {
    return DefaultDib;
}

void SetDefaultDib(const BITMAPINFOHEADER* dib) {
    DefaultDib = dib;
}

FaceImage* OpenBitmapImage(std::string_view name) {
    return OpenBitmapImageWith(name, &LoadDibFile);
}

FaceImage* OpenBitmapImageWith(std::string_view name, BITMAPINFOHEADER* (*load)(const char* fileName)) {
    if (FaceImage* shared = FindImage(name)) return shared;
    const std::string fileName(name);
    BITMAPINFOHEADER* dib = load(fileName.c_str());
    if (!dib) return nullptr;
    auto* image = new (std::nothrow) BitmapImage(fileName, dib);
    if (!image) FreeDib(dib);
    return image;
}
