// Face images: the shared, reference-counted pictures the cube faces show.
// Every image lives in one list (newest first) and is shared by name; a face
// with no picture, or an image whose picture is missing, shows the built-in
// logo. Plain C++: the list is the user-interface thread's alone (video
// images decode on threads of their own, images/videoimage.h).
#pragma once

#include "images/miplevels.h"
#include "render/dibtypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// A packed DIB is a BITMAPINFOHEADER followed in one block by its colour
// table (or three masks) and its bottom-up pixel rows; see images/dib.h.

class FaceImage {
  public:
    // Links the new image in at the head of ImageList with refCount 1.
    explicit FaceImage(std::string name);
    // Unlinks the image from ImageList.
    virtual ~FaceImage();
    FaceImage(const FaceImage&) = delete;
    FaceImage& operator=(const FaceImage&) = delete;

    // The packed DIB to draw now; the base class gives the logo. Null only
    // when the logo itself is missing.
    virtual const BITMAPINFOHEADER* GetDib();
    // What GetDib gives, or a pre-filtered halving of it to draw where one
    // screen pixel spans texelsPerPixel of its texels (MipLevels::Pick).
    // The base class gives the logo's; images that keep no levels, GetDib.
    virtual const BITMAPINFOHEADER* GetSmoothDib(double texelsPerPixel);
    // Called on every idle tick with the millisecond clock. Images that change
    // over time do their own work first, then call this.
    virtual void SetTime(uint32_t now);

    FaceImage* next = nullptr;
    FaceImage* prev = nullptr; // null for the head
    uint32_t time = 0;         // the last clock given to SetTime
    int32_t refCount = 1;      // holders; the last ReleaseImage destroys
    std::string name;          // compared byte for byte: letter case matters
};

// A still picture read once from a bitmap file.
class BitmapImage : public FaceImage {
  public:
    // Takes ownership of dib (a block from LoadDibFile, or null) and of its
    // levels, when they were made beforehand (else the first smooth draw
    // makes them).
    BitmapImage(std::string name, BITMAPINFOHEADER* dib, MipLevels levels = {});
    ~BitmapImage() override;
    const BITMAPINFOHEADER* GetDib() override; // dib, or the logo when dib is null
    const BITMAPINFOHEADER* GetSmoothDib(double texelsPerPixel) override;

    BITMAPINFOHEADER* dib = nullptr;
    MipLevels levels;
    bool levelsTried = false;
};

// Head of the list of every image in existence, newest first.
extern FaceImage* ImageList;

// The first image named exactly name, with its reference count raised; or null.
FaceImage* FindImage(std::string_view name);
// Gives one reference back; the last one destroys the image. Null is ignored.
void ReleaseImage(FaceImage* image);
// Destroys every image whatever its holders (program exit).
void DeleteAllImages();
// SetTime on every image, from the head.
void SetTimeAll(uint32_t now);
// The image's picture, or the logo for null.
const BITMAPINFOHEADER* GetImageDib(FaceImage* image);
// The same at the level for texelsPerPixel (FaceImage::GetSmoothDib).
const BITMAPINFOHEADER* GetSmoothImageDib(FaceImage* image, double texelsPerPixel);
// The built-in logo at that level (its halvings are made on first use).
const BITMAPINFOHEADER* GetSmoothDefaultDib(double texelsPerPixel);

// The built-in logo (set once at start-up, read-only, never freed), or null.
const BITMAPINFOHEADER* GetDefaultDib();
void SetDefaultDib(const BITMAPINFOHEADER* dib);

// The shared image named name, or a new one read from that bitmap file; null
// when the file is not a bitmap the reader accepts (a run-length-encoded one
// also leaves message 112 pending).
FaceImage* OpenBitmapImage(std::string_view name);
// The same with another reader of the file (it returns a block FreeDib frees).
FaceImage* OpenBitmapImageWith(std::string_view name, BITMAPINFOHEADER* (*load)(const char* fileName));
