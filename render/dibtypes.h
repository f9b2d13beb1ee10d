// The Windows bitmap and palette records, laid out byte for byte as they are
// stored in .bmp files and packed DIBs; shared by the renderer, the surfaces,
// the bitmap reader and the video plugin.
#pragma once

#include <cstdint>

#pragma pack(push, 1)

struct BITMAPFILEHEADER {
    uint16_t bfType; // 'BM'
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// Old-style (OS/2) header: 12 bytes, colour table of 3-byte RGBTRIPLEs.
struct BITMAPCOREHEADER {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

#pragma pack(pop)

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // positive: bottom-up rows
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBTRIPLE {
    uint8_t rgbtBlue, rgbtGreen, rgbtRed;
};
static_assert(sizeof(RGBTRIPLE) == 3);

struct RGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

// Every palette this program builds has 256 entries, so the entry array is
// sized for them (the layout of the leading words is the Windows one).
struct LOGPALETTE {
    uint16_t palVersion; // 0x300
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[256];
};
static_assert(sizeof(LOGPALETTE) == 4 + 1024);

// biCompression values.
// Bytes per row of a packed DIB: bitCount * width bits rounded up to whole
// 32-bit words. The one rule of the pictures, the surfaces and the renderer;
// 64-bit, so that no real width overflows it. Negative counts: 0.
constexpr int64_t DibRowBytes(int64_t width, int64_t bitCount) {
    return width < 0 || bitCount < 0 ? 0 : (bitCount * width + 31) / 32 * 4;
}

// A 5-bit channel of a 16-bit pixel over 8 bits, the two ways this program
// has always read them. The fills repeat its top bits, (c << 3) | (c >> 2),
// so 31 is 255 and the steps are even (FiveToEight, the tiled copies);
// the halvings of a 16-bit picture scale and truncate, c * 255 / 31.
constexpr uint8_t FiveBitsRepeated(uint32_t c) {
    return static_cast<uint8_t>((c & 31) << 3 | (c & 31) >> 2);
}
constexpr uint8_t FiveBitsScaled(uint32_t c) {
    return static_cast<uint8_t>((c & 31) * 255 / 31);
}

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

// peFlags value of SharedPalette's entries.
inline constexpr uint8_t PC_NOCOLLAPSE = 4;
