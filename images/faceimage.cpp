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
}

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

void FaceImage::SetTime(uint32_t now) {
    time = now;
}

BitmapImage::BitmapImage(std::string imageName, BITMAPINFOHEADER* picture)
    : FaceImage(std::move(imageName)), dib(picture) {
    AttachTiledCopy(dib);
}

BitmapImage::~BitmapImage() {
    FreeDib(dib);
}

const BITMAPINFOHEADER* BitmapImage::GetDib() {
    return dib ? dib : FaceImage::GetDib();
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
