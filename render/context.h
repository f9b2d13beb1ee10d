// The renderer's state record: target, transform, clip, changed box and the
// palette-derived tables. Every drawing thread has one inside its PlumeState
// (render/state.h), with the colour state and the fill in progress beside it.
#pragma once

#include "render/dibtypes.h"
#include "render/plume.h"

#include <cstdint>

// Pixel depth of the selected target; also the second key of the span
// pipeline tables (pipeline.h).
enum PlumeDepth : int32_t {
    Depth1Bit = 0,
    Depth4Bit = 1,
    Depth8Bit = 2,
    Depth16Bit = 3,
    Depth32Bit = 4,
    DepthCount = 5,
};

// Fill kinds (PlumeContext::FillKind).
enum PlumeFillKind : int32_t {
    FillNone = 0,
    FillRawPixel = 1, // exists in the record; never set by this program
    FillFlatColour = 2,
    FillBlend = 3,
    FillMultiply = 4,
    FillScreen = 5,
    // 6..11: further transparency kinds (no spans built for them)
    FillLastTransparent = 11,
    FillAffineBitmap = 19,
    FillPerspectiveBitmap = 20,
    FillFourPointAffineBitmap = 21,
    FillKindCount = 25, // 22..24 are measuring kinds, unused
};

// Layouts of 16-bit pixels (PlumeContext::Format16), red highest.
enum PlumeFormat16 : int32_t {
    Format565 = 0,
    Format655 = 1,
    Format555 = 2,
    Format664 = 3,
    Format16Count = 4,
};

// Device units: 18.14 fixed point.
inline constexpr int DeviceShift = 14;
inline constexpr int32_t DeviceOne = 1 << DeviceShift;
inline constexpr int32_t DeviceHalf = DeviceOne / 2;

// Widest target the anti-aliased row loop handles (CoverageRow, ScratchRow).
inline constexpr int32_t MaxAntialiasWidth = 16384;

// Device value to pixel edge, rounded half up: floor(v / 0x4000 + 1/2).
inline int32_t DeviceToPixel(int32_t v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + DeviceHalf) >> DeviceShift);
}

struct PlumeContext {
    int32_t FillKind;
    int32_t transparencyType;
    int32_t ditherOriginX, ditherOriginY; // always 0 here
    int32_t DepthClass;                   // PlumeDepth
    int32_t width, height;                // pixels
    int32_t widthDevice, heightDevice;    // the same << 14
    int32_t stride;                       // bytes from row r to row r + 1
    uint8_t* bits;                        // row 0, first in memory
    int32_t Format16;                     // PlumeFormat16
    PlumeRect ChangedRect;                // x1, y1 exclusive
    PlumeRect clip;                       // pixels, x1, y1 exclusive
    PlumeRect clipDevice;                 // the same << 14
    const void* clipList;                 // always null here
    uint8_t paletteMode;                  // 1: target palette used directly; 0: through StandardPalette
    uint8_t previousPaletteMode;          // 0xC9 at start: matches neither mode
    uint8_t antialias;
    LOGPALETTE targetPalette;
    PALETTEENTRY previousPalette[256];
    int32_t flatness;  // 16.16, curve flattening threshold
    int32_t pathParam; // read by no path operation of this program
    PlumeMatrix matrix;

    // Palette-derived tables, built by PlumeSetPalette (palette.cpp).
    uint8_t StdToPalette[256]; // standard index -> target index
    uint8_t PaletteToStd[256]; // target index -> standard index
    int32_t redTable[256];     // channel value x 4 per target index
    int32_t greenTable[256];
    int32_t blueTable[256];
    uint8_t GreyRamp[31 * 17];       // byte 17j + k = StdToPalette[216 + j]
    uint32_t GreyDither[4][256];     // [cell row][grey value]: four indices, byte x = column x
    uint8_t InverseColourMap[32768]; // r5 + 32 g5 + 1024 b5 -> target index
};

// Overflow storage callbacks (PlumeSetMemoryHandlers).
extern PlumeAllocate PlumeAllocateBlock;
extern PlumeRelease PlumeReleaseBlock;

// Posts PlumeErrorBase + code as the bound state's last error and returns -1,
// so failing paths read `return PlumeFail(PlumeErrNoBits);`.
int PlumeFail(uint32_t code);

// Empties ChangedRect: the inverted box that the first extension sets.
void ResetChangedRect(PlumeContext& c);

// Transform of one user point (16.16) to device coordinates (18.14).
struct DevicePoint {
    int32_t x, y;
};
inline DevicePoint PlumeTransform(const PlumeMatrix& m, int32_t x, int32_t y) {
    // Sums wrap modulo 2^64 rather than overflow: a matrix that far out puts
    // the point beyond any target anyway, and the result stays defined.
    uint64_t X = static_cast<uint64_t>(static_cast<int64_t>(m.a) * x) +
                 static_cast<uint64_t>(static_cast<int64_t>(m.c) * y) + static_cast<uint64_t>(m.e);
    uint64_t Y = static_cast<uint64_t>(static_cast<int64_t>(m.b) * x) +
                 static_cast<uint64_t>(static_cast<int64_t>(m.d) * y) + static_cast<uint64_t>(m.f);
    return {static_cast<int32_t>(static_cast<int64_t>(X) >> 16),
            static_cast<int32_t>(static_cast<int64_t>(Y) >> 16)};
}

// Extends ChangedRect by a pixel rectangle (min for x0, y0; max for x1, y1).
inline void ExtendChangedRect(PlumeContext& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    PlumeRect& r = c.ChangedRect;
    if (x0 < r.x0) r.x0 = x0;
    if (y0 < r.y0) r.y0 = y0;
    if (x1 > r.x1) r.x1 = x1;
    if (y1 > r.y1) r.y1 = y1;
}
