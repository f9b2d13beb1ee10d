// The bitmap-file reader: file header, information header (old-style, 40-byte,
// v4, v5), colour table or masks, pixel rows. Every size that comes from the
// file is checked against the file and the renderer's limits before it is
// used, so a hostile file gives null, never a huge block or a read past the
// end. What comes out is always what the samplers read directly: a 40-byte
// header, bottom-up rows, and masks only where they are 5-5-5 or 8-8-8.
#include "images/dib.h"

#include "base/messages.h"
#include "images/picturedecoder.h"
#include "resources/strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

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

// Reading a very large picture shrunk, as the picture reader shrinks large
// photos: its long side becomes MaxPictureSide, each output pixel the
// average of the stored pixels over it (a box filter), computed a stored row
// at a time so that the full-size picture is never held.
class ShrinkingReader {
  public:
    // The output size for a picture this big, or {0, 0} when it is small
    // enough to keep.
    static std::pair<int32_t, int32_t> OutputSize(int64_t width, int64_t rows) {
        if (std::max(width, rows) <= MaxPictureSide) return {0, 0};
        if (width >= rows)
            return {MaxPictureSide, int32_t(std::max<int64_t>(1, rows * MaxPictureSide / width))};
        return {int32_t(std::max<int64_t>(1, width * MaxPictureSide / rows)), MaxPictureSide};
    }

    // Reads the pixels that follow dib's header in file into a new 32-bit
    // DIB of the output size; frees dib. Null when the file ends early, the
    // bit count is not one of 1, 2, 4, 8, 16, 24, 32, or no memory is left.
    static BITMAPINFOHEADER* Read(std::FILE* file, BITMAPINFOHEADER* dib, int32_t outWidth,
                                  int32_t outHeight) {
        ShrinkingReader reader(dib, outWidth, outHeight);
        BITMAPINFOHEADER* out = reader.Run(file);
        FreeDib(dib);
        return out;
    }

  private:
    // Stored pixels decoded per step: a row is read in pieces of this many.
    static constexpr int64_t PiecePixels = 4096;

    ShrinkingReader(const BITMAPINFOHEADER* dib, int32_t outWidth, int32_t outHeight)
        : in(dib), bits(dib->biBitCount), width(dib->biWidth),
          rows(dib->biHeight < 0 ? -int64_t(dib->biHeight) : dib->biHeight), topDown(dib->biHeight < 0),
          masked(dib->biCompression == BI_BITFIELDS), outWidth(outWidth), outHeight(outHeight),
          red(ChannelMask(dib, 0)), green(ChannelMask(dib, 1)), blue(ChannelMask(dib, 2)) {}

    static uint32_t ChannelMask(const BITMAPINFOHEADER* dib, int i) {
        if (dib->biCompression == BI_BITFIELDS) return Masks(const_cast<BITMAPINFOHEADER*>(dib))[i];
        if (dib->biBitCount == 16) return uint32_t(0x7C00) >> (5 * i);
        return uint32_t(0xFF0000) >> (8 * i);
    }

    BITMAPINFOHEADER* Run(std::FILE* file) {
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return nullptr;
        BITMAPINFOHEADER* out = NewRgb32Dib(outWidth, outHeight);
        if (!out) return nullptr;
        sums.assign(size_t(outWidth) * 3, 0);
        columnCount.assign(size_t(outWidth), 0);
        for (int64_t x = 0, ox = 0, step = 0; x < width; ++x) {
            ++columnCount[size_t(ox)];
            if ((step += outWidth) >= width) step -= width, ++ox; // ox = x * outWidth / width
        }
        const uint32_t stride = DibStride(width, bits);
        const int64_t pieceBytes = PiecePixels * bits / 8;
        piece.resize(size_t(pieceBytes));
        colours.resize(size_t(PiecePixels) * 3);
        const uint8_t* table = reinterpret_cast<const uint8_t*>(in) + sizeof(BITMAPINFOHEADER);
        const uint32_t tableSize = in->biCompression == BI_BITFIELDS ? 0 : DibColourCount(in);

        int64_t current = -1, rowsIn = 0;
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t bottomUp = topDown ? rows - 1 - r : r;
            const int64_t o = bottomUp * outHeight / rows;
            if (o != current) {
                if (current >= 0) Flush(out, current, rowsIn);
                current = o;
                rowsIn = 0;
            }
            ++rowsIn;
            int64_t done = 0;
            for (int64_t x = 0; x < width; x += PiecePixels) {
                const int64_t n = std::min(PiecePixels, width - x);
                const size_t bytes = size_t((n * bits + 7) / 8);
                if (!ReadExact(file, piece.data(), bytes)) {
                    FreeDib(out);
                    return nullptr;
                }
                done += int64_t(bytes);
                Decode(n, table, tableSize);
                Accumulate(x, n);
            }
            if (stride > done && std::fseek(file, long(stride - done), SEEK_CUR) != 0) {
                FreeDib(out);
                return nullptr;
            }
        }
        if (current >= 0) Flush(out, current, rowsIn);
        out->biXPelsPerMeter = in->biXPelsPerMeter;
        out->biYPelsPerMeter = in->biYPelsPerMeter;
        return out;
    }

    // The piece's n pixels as blue, green, red bytes.
    void Decode(int64_t n, const uint8_t* table, uint32_t tableSize) {
        uint8_t* to = colours.data();
        const uint8_t* from = piece.data();
        if (bits <= 8) {
            const uint32_t mask = (1u << bits) - 1;
            for (int64_t i = 0; i < n; ++i, to += 3) {
                const int64_t bit = i * bits;
                const uint32_t index = (from[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
                const uint8_t* entry = index < tableSize ? table + 4 * index : nullptr;
                to[0] = entry ? entry[0] : 0;
                to[1] = entry ? entry[1] : 0;
                to[2] = entry ? entry[2] : 0;
            }
        } else if (bits == 24) {
            std::memcpy(to, from, size_t(n) * 3);
        } else if (bits == 32 && !masked) {
            for (int64_t i = 0; i < n; ++i, to += 3, from += 4)
                to[0] = from[0], to[1] = from[1], to[2] = from[2];
        } else {
            for (int64_t i = 0; i < n; ++i, to += 3) {
                const uint32_t pixel = bits == 16 ? LoadU16(from + 2 * i) : LoadU32(from + 4 * i);
                to[0] = blue(pixel);
                to[1] = green(pixel);
                to[2] = red(pixel);
            }
        }
    }

    void Accumulate(int64_t x0, int64_t n) {
        int64_t ox = x0 * outWidth / width, step = x0 * outWidth % width;
        const uint8_t* c = colours.data();
        // Sums of the run of pixels over one output column, added to the
        // row's sums when the run ends.
        uint32_t b = 0, g = 0, r = 0;
        for (int64_t i = 0; i < n; ++i, c += 3) {
            b += c[0], g += c[1], r += c[2];
            if ((step += outWidth) >= width || i + 1 == n) {
                uint64_t* sum = &sums[size_t(ox) * 3];
                sum[0] += b, sum[1] += g, sum[2] += r;
                b = g = r = 0;
                if (step >= width) step -= width, ++ox;
            }
        }
    }

    void Flush(BITMAPINFOHEADER* out, int64_t row, int64_t rowsIn) {
        uint8_t* to = DibBits(out) + size_t(row) * DibStride(outWidth, 32);
        for (int32_t ox = 0; ox < outWidth; ++ox, to += 4) {
            const uint64_t count = columnCount[size_t(ox)] * uint64_t(rowsIn);
            uint64_t* sum = &sums[size_t(ox) * 3];
            for (int k = 0; k < 3; ++k) {
                to[k] = uint8_t((sum[k] + count / 2) / count);
                sum[k] = 0;
            }
        }
    }

    const BITMAPINFOHEADER* in;
    const int bits;
    const int64_t width, rows;
    const bool topDown, masked;
    const int32_t outWidth, outHeight;
    const Channel red, green, blue;
    std::vector<uint64_t> sums;        // blue, green, red per output column of the row being gathered
    std::vector<uint64_t> columnCount; // stored columns over each output column
    std::vector<uint8_t> piece;        // stored bytes of part of a row
    std::vector<uint8_t> colours;      // the piece's pixels as blue, green, red
};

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
    const uint32_t stored = masked ? 0 : header.biClrUsed;
    const uint32_t entryBytes = oldStyle ? 3 : 4;
    const uint64_t tableBytes = masked ? 12 : uint64_t(stored) * entryBytes;
    if (!MayRead(BytesLeft(file), masked && storedSize >= MaskedHeaderSize ? 0 : tableBytes)) return nullptr;
    // Only the entries a pixel can name are kept: 2^bits of them at most,
    // none above 8 bits (a table there only suggests a palette). The rest
    // of a stored table is skipped, however long it says it is.
    const uint32_t usable = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    const uint32_t colours = std::min(stored, usable);
    header.biClrUsed = colours;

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
    if (ok && stored > colours && pixelOffset == 0)
        ok = std::fseek(file, long(uint64_t(stored - colours) * entryBytes), SEEK_CUR) == 0;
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
    const int64_t rows = dib->biHeight < 0 ? -int64_t(dib->biHeight) : dib->biHeight;
    if (auto [w, h] = ShrinkingReader::OutputSize(dib->biWidth, rows); w != 0)
        return ShrinkingReader::Read(file, dib, w, h);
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

int OpenPictureFile(const char* fileName) {
    if (!fileName || !*fileName) return -1;
    // Links are followed (a linked photo is a photo); what they lead to is
    // checked on the descriptor.
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

BITMAPINFOHEADER* LoadDibFile(const char* fileName) {
    // A FIFO or device named as a picture must not stall the saver.
    const int fd = OpenPictureFile(fileName);
    return fd < 0 ? nullptr : LoadDibDescriptor(fd);
}

BITMAPINFOHEADER* LoadDibDescriptor(int fd) {
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    BITMAPINFOHEADER* dib = LoadDibStream(file);
    std::fclose(file);
    return dib;
}
