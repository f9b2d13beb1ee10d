// Pre-filtered halvings of a picture (mip levels). A face drawn much smaller
// than its picture takes the level whose texels are about the size of its
// pixels, so each pixel shows the average of what it covers instead of one
// texel that changes from frame to frame. Every level is an ordinary 32-bit
// packed DIB: the renderer maps it onto the face like any other picture.
#pragma once

#include "images/tiledcopy.h"
#include "render/dibtypes.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A new 32-bit BI_RGB packed DIB of (width + 1) / 2 x (height + 1) / 2
// texels, each the rounded mean of the 2 x 2 it covers (the last column or
// row of an odd side counts twice); any bit depth the bitmap reader gives is
// read. Null for a top-down, empty or unreadable picture, or no memory.
BITMAPINFOHEADER* HalveDib(const BITMAPINFOHEADER* source);

// The picture itself while its long side is below twice maxSide; otherwise
// halvings of it, down to the first whose long side is below twice maxSide.
// Takes ownership of dib and frees what it replaces; null only when a
// halving finds no memory (dib is then freed too).
BITMAPINFOHEADER* ShrinkDib(BITMAPINFOHEADER* dib, int32_t maxSide);

class MipLevels {
  public:
    MipLevels() = default;
    ~MipLevels() { Clear(); }
    MipLevels(const MipLevels&) = delete;
    MipLevels& operator=(const MipLevels&) = delete;
    MipLevels(MipLevels&& other) noexcept : levels(std::move(other.levels)) { other.levels.clear(); }
    MipLevels& operator=(MipLevels&& other) noexcept;

    // The halvings of base, each from the one before, until a side reaches
    // one texel, each with its tiled copy (it is sampled like the picture
    // itself). False (and no levels) when one cannot be made.
    bool Build(const BITMAPINFOHEADER* base);
    // The level to draw when one pixel spans texelsPerPixel texels of base:
    // level n (base halved n times) for 2^n <= texelsPerPixel < 2^(n+1),
    // the smallest there is beyond that, base itself below 2.
    const BITMAPINFOHEADER* Pick(const BITMAPINFOHEADER* base, double texelsPerPixel) const;
    // The same with the level's tiled copy.
    FacePicture Pick(FacePicture base, double texelsPerPixel) const;
    // Levels below the base.
    int Count() const { return static_cast<int>(levels.size()); }
    // Bytes the levels hold.
    size_t Bytes() const;
    void Clear();

  private:
    struct Level {
        BITMAPINFOHEADER* dib; // freed by Clear
        TiledCopy tiled;
    };
    // 0 for base itself, else n for levels[n - 1].
    size_t LevelFor(double texelsPerPixel) const;

    std::vector<Level> levels; // level 1 first; owned
};
