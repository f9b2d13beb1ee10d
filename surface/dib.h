// The surfaces' own packed DIBs: bottom-up pixel rows with one spare row,
// and the index form of their colour tables. The colour-count and
// pixel-address rules shared with the pictures are in images/dib.h.
#pragma once

#include "images/dib.h" // DibColourCount, DibBits: the pixel-address rule
#include "render/dibtypes.h"

#include <cstdint>

inline const RGBQUAD* DibColourTable(const BITMAPINFOHEADER* h) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
}

// Bytes per row of a surface DIB: the renderer's and the pictures' rule.
inline uint32_t SurfaceStride(int32_t depth, int32_t width) {
    return static_cast<uint32_t>(DibRowBytes(width, depth));
}

// A zero-filled surface DIB of depth 4, 8 or 32 (or any other count) with one
// spare row above the image, colour table filled with the 16 standard colours.
// Null when the size is negative or the block would not be addressable
// (more than 32768 rows or 2 GB). Free with FreeSurfaceDib.
BITMAPINFOHEADER* NewSurfaceDib(int32_t depth, int32_t width, int32_t height);
void FreeSurfaceDib(BITMAPINFOHEADER* dib);

// The index form: the table's first n 16-bit words become 0..n-1, so pixel
// value i shows entry i of the realised palette. Masks are left alone.
void SetIndexForm(BITMAPINFOHEADER* dib);
