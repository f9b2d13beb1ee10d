// Pictures laid out for the cache: a 32-bit copy of an image in tiles of
// 4 x 4 texels, one cache line each, so that a span running across the
// picture at any angle, and the rows above and below it, touch few lines
// and few pages. Made once when a picture is loaded; a bitmap fill can then
// read it instead of the picture's own rows (PlumeSetTiledBitmapFill,
// PlumeSetPerspectiveTiledFill), with exactly the same texel choice.
#pragma once

#include "render/dibtypes.h"
#include "render/plume.h"

#include <cstdint>

inline constexpr int TileShift = 2; // 4 x 4 texels
inline constexpr int32_t TileSide = 1 << TileShift;

struct PlumeTiledImage {
    // The picture as the fills see it: 32 bits, the original's width and height.
    BITMAPINFOHEADER header;
    int32_t tilesPerRow;
    // Texels in pixel order (blue, green, red, fourth byte) before the
    // fill's channel tables: palettised sources through their own colour
    // table, 16-bit ones through FiveToEight, 24-bit as they are with a zero
    // fourth byte, 32-bit ones whole.
    uint32_t* texels;
    // 32-bit sources leave the fourth byte of the output as it was (or take
    // it from the texel when the transparency asks for image alpha); the
    // others write 0 there.
    bool deep32;
};

// Texel (u, v) of a tiled image: tile row v / 4, tile u / 4, texel (u % 4, v % 4).
inline const uint32_t* TiledRow(const PlumeTiledImage& t, int32_t v) {
    return t.texels + (static_cast<int64_t>(v >> TileShift) * t.tilesPerRow << (2 * TileShift)) +
           ((v & (TileSide - 1)) << TileShift);
}
// Where column col lies from the start of a row that TiledRow gave: the
// tile col / 4 (16 texels each), texel col % 4 in it.
constexpr int32_t TiledColumn(int32_t col) {
    return col + (TileSide - 1) * (col & ~(TileSide - 1));
}
inline uint32_t TiledTexel(const uint32_t* row, int32_t col) {
    return row[TiledColumn(col)];
}

// The tiled copy of a 1-, 4-, 8-, 16-, 24- or 32-bit picture (biPlanes 1,
// sizes the fills accept) with its colour table for palettised ones, or null:
// another format, a texel whose index is past the colour table (the fill
// would read a palette entry the picture does not have), or no memory.
PlumeTiledImage* PlumeMakeTiledImage(const BITMAPINFOHEADER* header, const void* bits,
                                     const RGBQUAD* colourTable, uint32_t colourCount);
void PlumeFreeTiledImage(PlumeTiledImage* image);

// The bitmap fills of plume.h over a tiled copy. The channel tables carry
// the whole colour conversion (a palettised original's colours are already
// in the texels): the fill gives the same pixels as the original picture
// filled with colour-table entries T[blue], T[green], T[red] and a zero
// reserved byte, or, for deeper pictures, with the same channel tables.
int PlumeSetTiledBitmapFill(const PlumeTiledImage* image, uint32_t flags, PlumePoint origin,
                            PlumePoint widthPoint, PlumePoint heightPoint, uint32_t tint,
                            const uint8_t* tableR, const uint8_t* tableG, const uint8_t* tableB,
                            const uint8_t* tableA, int32_t offset);
int PlumeSetPerspectiveTiledFill(const PlumeTiledImage* image, uint32_t flags, PlumePoint corner0,
                                 PlumePoint corner1, PlumePoint corner2, PlumePoint corner3, uint32_t tint,
                                 const uint8_t* tableR, const uint8_t* tableG, const uint8_t* tableB,
                                 const uint8_t* tableA, int32_t offset);
