// Tiled copies of pictures: takes a packed picture's rows and colour table
// and hands on its texels as 32-bit words in 4 x 4 tiles, converted exactly
// as the samplers' fetches convert them before the channel tables.
#include "render/tiledimage.h"

#include "render/bitmapfill.h"

#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Large copies start on a 2 MB boundary so that the kernel may back them
// with huge pages: a span across a picture then costs no page walks.
constexpr size_t HugePage = size_t{2} << 20;

uint32_t Rgb(const RGBQUAD& q) {
    return uint32_t{q.rgbBlue} | uint32_t{q.rgbGreen} << 8 | uint32_t{q.rgbRed} << 16;
}

// Reads texel col of a stored row as the fetch of its format would, before
// the channel tables; false for an index past the colour table.
struct RowReader {
    int32_t bitCount;
    const RGBQUAD* colours;
    uint32_t colourCount;

    bool Palette(uint32_t index, uint32_t& out) const {
        if (index >= colourCount) return false;
        out = Rgb(colours[index]);
        return true;
    }
    bool Read(const uint8_t* row, int32_t col, uint32_t& out) const {
        switch (bitCount) {
        case 1:
            return Palette((row[col >> 3] >> (7 - (col & 7))) & 1, out);
        case 4:
            return Palette((row[col >> 1] >> ((~col & 1) << 2)) & 15, out);
        case 8:
            return Palette(row[col], out);
        case 16: {
            uint16_t t;
            std::memcpy(&t, row + 2 * col, 2);
            out = uint32_t{FiveToEight[t & 31]} | uint32_t{FiveToEight[(t >> 5) & 31]} << 8 |
                  uint32_t{FiveToEight[(t >> 10) & 31]} << 16;
            return true;
        }
        case 24: {
            const uint8_t* p = row + 3 * col;
            out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
            return true;
        }
        default:
            std::memcpy(&out, row + 4 * col, 4);
            return true;
        }
    }
};

} // namespace

PlumeTiledImage* PlumeMakeTiledImage(const BITMAPINFOHEADER* header, const void* bits,
                                     const RGBQUAD* colourTable, uint32_t colourCount) {
    if (!header || !bits || header->biPlanes != 1) return nullptr;
    const int32_t bpp = header->biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    const int32_t W = header->biWidth, H = header->biHeight;
    if (W < 1 || H < 1 || W > MaxSourceSize || H > MaxSourceSize) return nullptr;
    if (bpp <= 8 && !colourTable) return nullptr;

    const int32_t tilesPerRow = (W + TileSide - 1) >> TileShift;
    const int32_t tileRows = (H + TileSide - 1) >> TileShift;
    const size_t bytes = static_cast<size_t>(tilesPerRow) * tileRows * TileSide * TileSide * 4;
    const size_t alignment = bytes >= HugePage ? HugePage : 64;
    auto* texels = static_cast<uint32_t*>(::operator new (bytes, std::align_val_t{alignment}, std::nothrow));
    if (!texels) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (alignment == HugePage) madvise(texels, bytes, MADV_HUGEPAGE);
#endif
    auto* image = new (std::nothrow) PlumeTiledImage{};
    if (!image) {
        ::operator delete (texels, std::align_val_t{alignment});
        return nullptr;
    }
    image->header = {};
    image->header.biSize = sizeof(BITMAPINFOHEADER);
    image->header.biWidth = W;
    image->header.biHeight = H;
    image->header.biPlanes = 1;
    image->header.biBitCount = 32;
    image->tilesPerRow = tilesPerRow;
    image->texels = texels;
    image->deep32 = bpp == 32;
    std::memset(texels, 0, bytes); // the padding of partial tiles is never read

    const RowReader reader{bpp, colourTable, bpp <= 8 ? colourCount : 0};
    const int64_t stride = DibRowBytes(W, bpp);
    for (int32_t v = 0; v < H; ++v) {
        const uint8_t* row = static_cast<const uint8_t*>(bits) + v * stride;
        uint32_t* out = const_cast<uint32_t*>(TiledRow(*image, v));
        for (int32_t u = 0; u < W; ++u) {
            uint32_t t;
            if (!reader.Read(row, u, t)) {
                PlumeFreeTiledImage(image);
                return nullptr;
            }
            out[TiledColumn(u)] = t;
        }
    }
    return image;
}

void PlumeFreeTiledImage(PlumeTiledImage* image) {
    if (!image) return;
    const size_t bytes = static_cast<size_t>(image->tilesPerRow) *
                         ((image->header.biHeight + TileSide - 1) >> TileShift) * TileSide * TileSide * 4;
    ::operator delete (image->texels, std::align_val_t{bytes >= HugePage ? HugePage : 64});
    delete image;
}
