// The tiled copy of a still picture (render/tiledimage.h) and the picture as
// a face hands it to the surface. The copy is made once when the picture is
// final and is owned by whatever owns the picture's DIB (a BitmapImage, a
// level of MipLevels, the picture folder's queue, the built-in logo), which
// frees both together; the drawing side is given it with the DIB and never
// looks it up. Any picture that no longer changes can have one; pictures
// rewritten in place, like video frames, must not.
#pragma once

#include "render/dibtypes.h"

struct PlumeTiledImage;

// A picture to draw: its packed DIB and, when it has one, its tiled copy,
// both the owner's and valid while the owner keeps them. A bare DIB (no
// copy) is drawn from its own rows, with the same pixels.
struct FacePicture {
    FacePicture(const BITMAPINFOHEADER* pictureDib = nullptr, const PlumeTiledImage* pictureTiled = nullptr)
        : dib(pictureDib), tiled(pictureTiled) {}
    const BITMAPINFOHEADER* dib;
    const PlumeTiledImage* tiled;
};

// Owns one tiled copy; moves, never copies.
class TiledCopy {
  public:
    TiledCopy() = default;
    // The copy of dib, or none for null and for pictures the copy cannot
    // stand in for exactly (they are drawn from their own rows). The copy
    // keeps nothing of dib.
    explicit TiledCopy(const BITMAPINFOHEADER* dib);
    ~TiledCopy() { Reset(); }
    TiledCopy(TiledCopy&& other) noexcept : copy(other.copy) { other.copy = nullptr; }
    TiledCopy& operator=(TiledCopy&& other) noexcept;
    TiledCopy(const TiledCopy&) = delete;
    TiledCopy& operator=(const TiledCopy&) = delete;

    const PlumeTiledImage* Get() const { return copy; }
    void Reset();

  private:
    PlumeTiledImage* copy = nullptr;
};
