// The bitmap-file reader: file header, information header (old-style, 40-byte,
// v4, v5), colour table or masks, pixel rows. Every size that comes from the
// file is checked against the file and the renderer's limits before it is
// used, so a hostile file gives null, never a huge block or a read past the
// end. What comes out is always what the samplers read directly: a 40-byte
// header, bottom-up rows, and masks only where they are 5-5-5 or 8-8-8.
#include "images/dib.h"

#include "base/messages.h"
#include "resources/strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint16_t FileMagic = 0x4D42; // "BM"
constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
// The v2 header (52 bytes) and every later one hold the red, green and blue
// masks at byte 40 of the header itself.
constexpr uint32_t MaskedHeaderSize = 52;
// Longest header read (v5); bytes of a still larger header are skipped.
constexpr uint32_t LargestHeaderSize = 124;
// Anything bigger than this cannot be a picture the renderer addresses with
// its signed 32-bit strides and sizes.
constexpr int64_t MaxDibBytes = INT32_MAX;

// Bytes between the current position and the end of the stream, or -1 when
// the stream cannot tell (then short reads are the only guard).
int64_t BytesLeft(std::FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < 0) return -1;
    return end - here;
}

bool ReadExact(std::FILE* file, void* into, size_t count) {
    return count == 0 || std::fread(into, 1, count, file) == count;
}

bool MayRead(int64_t left, uint64_t count) {
    return left < 0 || count <= static_cast<uint64_t>(left);
}

uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t LoadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t* Masks(BITMAPINFOHEADER* dib) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dib) + sizeof(BITMAPINFOHEADER));
}

// The layouts the samplers read without masks: 16 bits as x-5-5-5, 32 bits
// as blue, green, red bytes.
bool SamplersReadMasks(uint16_t bitCount, const uint32_t* masks) {
    if (bitCount == 16) return masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    if (bitCount == 32) return masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;
    return true; // other depths ignore the masks
}

// One channel under a mask, widened to 0..255 with rounding.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        max = m;
    }
    uint8_t operator()(uint32_t pixel) const {
        if (max == 0) return 0;
        uint64_t value = (pixel & mask) >> shift;
        return uint8_t((value * 255 + max / 2) / max);
    }
};

// A 16- or 32-bit image with masks the samplers cannot read becomes a 32-bit
// BI_RGB one. Frees dib; null when the new block cannot be had.
BITMAPINFOHEADER* ConvertMaskedToRgb32(BITMAPINFOHEADER* dib) {
    const uint32_t* masks = Masks(dib);
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    const int32_t width = dib->biWidth, height = dib->biHeight;
    const uint32_t fromStride = DibStride(width, dib->biBitCount);
    const uint32_t toStride = DibStride(width, 32);
    BITMAPINFOHEADER* out = NewRgb32Dib(width, height);
    if (!out) {
        FreeDib(dib);
        return nullptr;
    }
    out->biXPelsPerMeter = dib->biXPelsPerMeter;
    out->biYPelsPerMeter = dib->biYPelsPerMeter;

    const uint8_t* from = DibBits(dib);
    uint8_t* to = DibBits(out);
    const bool wide = dib->biBitCount == 32;
    for (int32_t y = 0; y < height; ++y, from += fromStride, to += toStride) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = wide ? LoadU32(from + 4 * x) : LoadU16(from + 2 * x);
            to[4 * x + 0] = blue(pixel);
            to[4 * x + 1] = green(pixel);
            to[4 * x + 2] = red(pixel);
            to[4 * x + 3] = 0;
        }
    }
    FreeDib(dib);
    return out;
}

void FlipRows(uint8_t* bits, uint32_t stride, int32_t rows) {
    if (stride == 0) return;
    uint8_t* top = bits;
    uint8_t* bottom = bits + size_t(stride) * (rows - 1);
    for (; top < bottom; top += stride, bottom -= stride) {
        std::swap_ranges(top, top + stride, bottom);
    }
}

} // namespace

uint32_t DibStride(int64_t width, int64_t bitCount) {
    const int64_t stride = DibRowBytes(width, bitCount);
    return stride > MaxDibBytes ? 0 : uint32_t(stride);
}

uint32_t DibColourCount(const BITMAPINFOHEADER* header) {
    if (header->biClrUsed != 0) return header->biClrUsed;
    return header->biBitCount <= 8 ? 1u << header->biBitCount : 0;
}

const uint8_t* DibBits(const BITMAPINFOHEADER* header) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(header) + header->biSize;
    if (header->biCompression == BI_BITFIELDS) return base + 12;
    return base + 4 * size_t(DibColourCount(header));
}

uint8_t* DibBits(BITMAPINFOHEADER* header) {
    return const_cast<uint8_t*>(DibBits(static_cast<const BITMAPINFOHEADER*>(header)));
}

void FreeDib(BITMAPINFOHEADER* dib) {
    std::free(dib);
}

BITMAPINFOHEADER* NewRgb32Dib(int32_t width, int32_t height) {
    const uint32_t stride = DibStride(width, 32);
    const uint64_t size = uint64_t(stride) * uint64_t(height > 0 ? height : 0);
    if (width <= 0 || height <= 0 || height > MaxDibRows || stride == 0 || size > uint64_t(MaxDibBytes))
        return nullptr;
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + size));
    if (!dib) return nullptr;
    dib->biSize = InfoHeaderSize;
    dib->biWidth = width;
    dib->biHeight = height;
    dib->biPlanes = 1;
    dib->biBitCount = 32;
    dib->biCompression = BI_RGB;
    dib->biSizeImage = uint32_t(size);
    return dib;
}

BITMAPINFOHEADER* ReadDibHeader(std::FILE* file) {
    const long start = std::ftell(file);
    BITMAPFILEHEADER fileHeader{};
    if (!ReadExact(file, &fileHeader, sizeof fileHeader)) return nullptr;
    uint32_t pixelOffset = fileHeader.bfOffBits;
    if (fileHeader.bfType != FileMagic) {
        // A bare packed DIB: the information header comes first.
        if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) return nullptr;
        pixelOffset = 0;
    }

    uint8_t raw[LargestHeaderSize] = {};
    if (!ReadExact(file, raw, InfoHeaderSize)) return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, raw, sizeof header);
    const uint32_t storedSize = header.biSize;
    const bool oldStyle = storedSize == CoreHeaderSize;
    if (oldStyle) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, raw, sizeof core);
        header = BITMAPINFOHEADER{};
        header.biWidth = core.bcWidth;
        header.biHeight = core.bcHeight;
        header.biPlanes = core.bcPlanes;
        header.biBitCount = core.bcBitCount;
        if (std::fseek(file, -int(InfoHeaderSize - CoreHeaderSize), SEEK_CUR) != 0) return nullptr;
    } else if (storedSize > InfoHeaderSize) {
        // Later header versions: their extra fields (masks, colour space)
        // come before the colour table, which starts after biSize bytes.
        const uint32_t kept = storedSize < LargestHeaderSize ? storedSize : LargestHeaderSize;
        if (!MayRead(BytesLeft(file), storedSize - InfoHeaderSize)) return nullptr;
        if (!ReadExact(file, raw + InfoHeaderSize, kept - InfoHeaderSize)) return nullptr;
        if (storedSize > kept && std::fseek(file, storedSize - kept, SEEK_CUR) != 0) return nullptr;
    }
    // The block always carries the 40-byte form, so the pixel address the
    // renderer computes from biSize matches the block.
    header.biSize = InfoHeaderSize;

    if (header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) {
        SetPendingMessage(IDS_RLE_UNSUPPORTED);
        return nullptr;
    }

    // Sizes: a picture with no pixels, more rows than the renderer's row
    // table, or a row or image size beyond 31 bits is refused.
    const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
    if (header.biWidth <= 0 || rows == 0 || rows > MaxDibRows || header.biBitCount == 0) return nullptr;
    const uint32_t stride = DibStride(header.biWidth, header.biBitCount);
    const int64_t imageSize = int64_t(stride) * rows;
    if (stride == 0 || imageSize > MaxDibBytes) return nullptr;
    if (header.biSizeImage != 0 && header.biSizeImage != uint64_t(imageSize)) return nullptr;
    header.biSizeImage = uint32_t(imageSize);
    if (header.biClrUsed == 0 && header.biBitCount <= 8) header.biClrUsed = 1u << header.biBitCount;

    // Masks only mean something for 16 and 32 bits; at other depths the
    // samplers would draw the masks as a colour table (or ignore them).
    const bool masked = header.biCompression == BI_BITFIELDS;
    if (masked && header.biBitCount != 16 && header.biBitCount != 32) return nullptr;
    const uint32_t colours = masked ? 0 : header.biClrUsed;
    const uint64_t tableBytes = masked ? 12 : uint64_t(colours) * (oldStyle ? 3 : 4);
    if (!MayRead(BytesLeft(file), masked && storedSize >= MaskedHeaderSize ? 0 : tableBytes)) return nullptr;

    const size_t blockBytes = sizeof(BITMAPINFOHEADER) + (masked ? 12 : 4 * size_t(colours));
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::malloc(blockBytes));
    if (!dib) return nullptr;
    *dib = header;
    uint8_t* table = reinterpret_cast<uint8_t*>(dib) + sizeof(BITMAPINFOHEADER);
    bool ok = true;
    if (masked && storedSize >= MaskedHeaderSize) {
        std::memcpy(table, raw + InfoHeaderSize, 12);
    } else if (masked) {
        ok = ReadExact(file, table, 12);
    } else if (oldStyle) {
        // RGBTRIPLEs widened in place from the last down, so no entry is
        // overwritten before it has moved.
        ok = ReadExact(file, table, 3 * size_t(colours));
        for (uint32_t i = colours; ok && i-- > 0;) {
            const uint8_t b = table[3 * i], g = table[3 * i + 1], r = table[3 * i + 2];
            table[4 * i] = b;
            table[4 * i + 1] = g;
            table[4 * i + 2] = r;
            table[4 * i + 3] = 0;
        }
    } else {
        ok = ReadExact(file, table, 4 * size_t(colours));
    }
    if (ok && pixelOffset != 0) ok = start >= 0 && std::fseek(file, start + long(pixelOffset), SEEK_SET) == 0;
    if (!ok) {
        FreeDib(dib);
        return nullptr;
    }
    return dib;
}

BITMAPINFOHEADER* LoadDibStream(std::FILE* file) {
    BITMAPINFOHEADER* dib = ReadDibHeader(file);
    if (!dib) return nullptr;
    const size_t headerBytes = DibBits(dib) - reinterpret_cast<uint8_t*>(dib);
    const uint32_t imageSize = dib->biSizeImage;
    if (!MayRead(BytesLeft(file), imageSize)) {
        FreeDib(dib);
        return nullptr;
    }
    auto* grown = static_cast<BITMAPINFOHEADER*>(std::realloc(dib, headerBytes + imageSize));
    if (!grown) {
        FreeDib(dib);
        return nullptr;
    }
    dib = grown;
    if (!ReadExact(file, DibBits(dib), imageSize)) {
        FreeDib(dib);
        return nullptr;
    }
    if (dib->biHeight < 0) {
        // Top-down rows are turned over so that every picture the renderer
        // gets is bottom-up, row 0 first.
        dib->biHeight = -dib->biHeight;
        FlipRows(DibBits(dib), DibStride(dib->biWidth, dib->biBitCount), dib->biHeight);
    }
    if (dib->biCompression == BI_BITFIELDS && !SamplersReadMasks(dib->biBitCount, Masks(dib)))
        dib = ConvertMaskedToRgb32(dib);
    return dib;
}

BITMAPINFOHEADER* LoadDibFile(const char* fileName) {
    if (!fileName) return nullptr;
    // Non-blocking open, then only regular files: a FIFO or device named as
    // a picture must not stall the saver.
    int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    BITMAPINFOHEADER* dib = LoadDibStream(file);
    std::fclose(file);
    return dib;
}
