// Face images: the shared, reference-counted pictures the cube faces show.
// Every image lives in one list (newest first) and is shared by name; a face
// with no picture, or an image whose picture is missing, shows the built-in
// logo. Plain C++: the list is the user-interface thread's alone (video
// images decode on threads of their own, images/videoimage.h).
#pragma once

#include "images/miplevels.h"
#include "images/tiledcopy.h"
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
    // What GetDib gives with its tiled copy, or, where one screen pixel spans
    // texelsPerPixel (2 or more) of its texels, a pre-filtered halving of it
    // with its own (MipLevels::Pick): the image's to keep until it changes
    // picture or goes. The base class gives the logo's for the logo and
    // GetDib bare (no copy, no levels) for anything else.
    virtual FacePicture GetPicture(double texelsPerPixel);
    // Called on every idle tick with the millisecond clock. Images that change
    // over time do their own work first, then call this.
    virtual void SetTime(uint32_t now);

    FaceImage* next = nullptr;
    FaceImage* prev = nullptr; // null for the head
    uint32_t time = 0;         // the last clock given to SetTime
    int32_t refCount = 1;      // holders; the last ReleaseImage destroys
    std::string name;          // compared byte for byte: letter case matters
};

// A still picture read once from a bitmap file. It owns its DIB, the DIB's
// tiled copy and its levels, and frees them together.
class BitmapImage : public FaceImage {
  public:
    // Takes ownership of dib (a block from LoadDibFile, or null) and makes
    // its tiled copy; the first smooth draw makes the levels.
    BitmapImage(std::string name, BITMAPINFOHEADER* dib);
    // The same with the tiled copy and the levels made beforehand (on
    // another thread): taken as they are. Without levels, the first smooth
    // draw makes them.
    BitmapImage(std::string name, BITMAPINFOHEADER* dib, TiledCopy tiled, MipLevels levels);
    ~BitmapImage() override;
    const BITMAPINFOHEADER* GetDib() override; // dib, or the logo when dib is null
    FacePicture GetPicture(double texelsPerPixel) override;

    BITMAPINFOHEADER* dib = nullptr;
    TiledCopy tiled; // of dib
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
// The image's picture with its tiled copy at the level for texelsPerPixel
// (FaceImage::GetPicture), or the logo's for null.
FacePicture GetImagePicture(FaceImage* image, double texelsPerPixel);
// The built-in logo at that level (its halvings are made on first use),
// with its tiled copy once TileDefaultDib has made it.
FacePicture GetDefaultPicture(double texelsPerPixel);

// The built-in logo (set once at start-up, read-only, never freed), or null.
const BITMAPINFOHEADER* GetDefaultDib();
// Also drops what was made of the logo before (its tiled copy, its levels).
void SetDefaultDib(const BITMAPINFOHEADER* dib);
// Makes the logo's tiled copy (start-up, once the logo is checked).
void TileDefaultDib();

// The shared image named name, or a new one read from that bitmap file; null
// when the file is not a bitmap the reader accepts (a run-length-encoded one
// also leaves message 112 pending).
FaceImage* OpenBitmapImage(std::string_view name);
// The same with another reader of the file (it returns a block FreeDib frees).
FaceImage* OpenBitmapImageWith(std::string_view name, BITMAPINFOHEADER* (*load)(const char* fileName));
