// Box-filtered halvings of packed DIBs and the level a face draws.
#include "images/miplevels.h"

#include "images/dib.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// One stored row of any depth the reader hands on (1, 4, 8 bits through the
// colour table, x-5-5-5, 24 and 32 bits) as blue, green, red, 0 bytes.
void ReadRow(const BITMAPINFOHEADER* dib, int32_t row, uint8_t* out) {
    const int32_t width = dib->biWidth;
    // Rows are counted in stored order, so row 0 is the bottom of the picture. The stride includes
    // the padding that ends each row, which width times depth alone would miss.
    const uint8_t* from = DibBits(dib) + size_t(DibStride(width, dib->biBitCount)) * size_t(row);
    const int bits = dib->biBitCount;
    if (bits <= 8) {
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize);
        // An index past the colour table comes out black below. Without that test a short table
        // would let pixel bytes be read as colours.
        const uint32_t colours = DibColourCount(dib);
        const int perByte = 8 / bits;
        const uint32_t mask = (1u << bits) - 1;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            // The leftmost pixel sits in the highest bits of its byte: at 4 bits, x = 0 shifts by
            // 4 and x = 1 by 0.
            const int shift = (perByte - 1 - x % perByte) * bits;
            const uint32_t index = (from[x / perByte] >> shift) & mask;
            const RGBQUAD c = index < colours ? table[index] : RGBQUAD{0, 0, 0, 0};
            out[0] = c.rgbBlue;
            out[1] = c.rgbGreen;
            out[2] = c.rgbRed;
            out[3] = 0;
        }
    } else if (bits == 16) {
        for (int32_t x = 0; x < width; ++x, out += 4) {
            // Low byte first, blue in bits 0 to 4, green in 5 to 9, red in 10 to 14. The shifts
            // bring each field to the bottom, with the higher bits still above it.
            const uint32_t p = uint32_t(from[2 * x]) | uint32_t(from[2 * x + 1]) << 8;
            out[0] = FiveBitsScaled(p);
            out[1] = FiveBitsScaled(p >> 5);
            out[2] = FiveBitsScaled(p >> 10);
            out[3] = 0;
        }
    } else {
        const int step = bits / 8;
        for (int32_t x = 0; x < width; ++x, out += 4, from += step) {
            out[0] = from[0];
            out[1] = from[1];
            out[2] = from[2];
            out[3] = 0;
        }
    }
}

// Both sides must be positive because the callers use them as loop bounds and in unsigned size
// arithmetic. A negative height, which marks a top-down picture, is refused here too.
bool Readable(const BITMAPINFOHEADER* dib) {
    if (!dib || dib->biWidth <= 0 || dib->biHeight <= 0 || dib->biPlanes != 1) return false;
    switch (dib->biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

int32_t LongSide(const BITMAPINFOHEADER* dib) {
    return dib->biWidth > dib->biHeight ? dib->biWidth : dib->biHeight;
}

} // namespace

BITMAPINFOHEADER* HalveDib(const BITMAPINFOHEADER* source) {
    if (!Readable(source)) return nullptr;
    const int32_t width = source->biWidth, height = source->biHeight;
    // Rounded up, so an odd side keeps its last texel and no side reaches 0: 197 gives 99, and 1
    // gives 1.
    const int32_t outWidth = (width + 1) / 2, outHeight = (height + 1) / 2;
    BITMAPINFOHEADER* out = NewRgb32Dib(outWidth, outHeight);
    if (!out) return nullptr;
    out->biXPelsPerMeter = source->biXPelsPerMeter / 2;
    out->biYPelsPerMeter = source->biYPelsPerMeter / 2;
    // Rows of 32 bits already have the four-byte layout and are averaged in place. Other depths
    // are expanded by ReadRow into a scratch buffer of two rows, width * 4 bytes each.
    const bool direct = source->biBitCount == 32;
    uint8_t* rows = nullptr;
    if (!direct) {
        rows = new (std::nothrow) uint8_t[size_t(width) * 8];
        if (!rows) {
            FreeDib(out);
            return nullptr;
        }
    }
    const uint32_t inStride = DibStride(width, source->biBitCount), outStride = DibStride(outWidth, 32);
    uint8_t* to = DibBits(out);
    for (int32_t y = 0; y < outHeight; ++y, to += outStride) {
        // With an odd height the last row pairs with itself: for height 5, y = 2 gives y0 = y1 =
        // 4. Columns do the same through x1.
        const int32_t y0 = 2 * y, y1 = y0 + 1 < height ? y0 + 1 : y0;
        const uint8_t *a, *b;
        if (direct) {
            a = DibBits(source) + size_t(inStride) * size_t(y0);
            b = DibBits(source) + size_t(inStride) * size_t(y1);
        } else {
            ReadRow(source, y0, rows);
            ReadRow(source, y1, rows + size_t(width) * 4);
            a = rows;
            b = rows + size_t(width) * 4;
        }
        for (int32_t x = 0; x < outWidth; ++x) {
            const size_t x0 = size_t(2 * x) * 4,
                         x1 = (2 * x + 1 < width ? size_t(2 * x + 1) : size_t(2 * x)) * 4;
            // Adding 2 before the shift rounds to nearest: 10 + 11 + 11 + 11 is 43, and 45 >> 2
            // gives 11. Four times 255 still gives 255, so the byte cannot overflow.
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] = uint8_t((a[x0 + c] + a[x1 + c] + b[x0 + c] + b[x1 + c] + 2) >> 2);
            to[4 * x + 3] = 0;
        }
    }
    delete[] rows;
    return out;
}

BITMAPINFOHEADER* ShrinkDib(BITMAPINFOHEADER* dib, int32_t maxSide) {
    // With 0 the loop below would never end, since a 1 x 1 picture halves to 1 x 1 again.
    if (maxSide < 1) maxSide = 1;
    // For maxSide 2048, a long side of 5000 becomes 2500 and stops, as 2500 is below 4096. An
    // unreadable picture is returned as it came; a failed halving leaves dib null, which ends the
    // loop.
    while (dib && Readable(dib) && LongSide(dib) >= 2 * maxSide) {
        BITMAPINFOHEADER* half = HalveDib(dib);
        FreeDib(dib);
        dib = half;
    }
    return dib;
}

MipLevels& MipLevels::operator=(MipLevels&& other) noexcept {
    // Clear would otherwise free the very levels about to be moved.
    if (this != &other) {
        Clear();
        levels = std::move(other.levels);
        // Level holds a plain pointer, so the source must keep no entries, or its destructor would
        // free the same DIBs again.
        other.levels.clear();
    }
    return *this;
}

bool MipLevels::Build(const BITMAPINFOHEADER* base) {
    Clear();
    if (!Readable(base)) return false;
    const BITMAPINFOHEADER* from = base;
    // Stops as soon as either side is 1: 8 x 3 gives 4 x 2, then 2 x 1, so two levels.
    while (from->biWidth > 1 && from->biHeight > 1) {
        BITMAPINFOHEADER* next = HalveDib(from);
        if (!next) {
            Clear();
            return false;
        }
        // The level now owns next. from stays valid when the vector grows, because only the
        // pointer is moved, not the DIB.
        levels.push_back({next, TiledCopy(next)});
        from = next;
    }
    return true;
}

size_t MipLevels::LevelFor(double texelsPerPixel) const {
    // Written as a negation so that NaN also selects the base.
    if (levels.empty() || !(texelsPerPixel >= 2.0)) return 0;
    // The cap keeps an infinite ratio from reaching the cast to int. A ratio of 5 has a log2 of
    // about 2.32 and so asks for level 2.
    const int level = static_cast<int>(std::floor(std::log2(std::fmin(texelsPerPixel, 1e9))));
    return size_t(level > Count() ? Count() : level);
}

const BITMAPINFOHEADER* MipLevels::Pick(const BITMAPINFOHEADER* base, double texelsPerPixel) const {
    const size_t n = LevelFor(texelsPerPixel);
    // The result is owned by levels and dangles after Clear, Build or an assignment to this
    // object; base remains the caller's.
    return n ? levels[n - 1].dib : base;
}

FacePicture MipLevels::Pick(FacePicture base, double texelsPerPixel) const {
    const size_t n = LevelFor(texelsPerPixel);
    return n ? FacePicture(levels[n - 1].dib, levels[n - 1].tiled.Get()) : base;
}

size_t MipLevels::Bytes() const {
    size_t bytes = 0;
    for (const Level& level : levels)
        bytes += sizeof(BITMAPINFOHEADER) + level.dib->biSizeImage;
    return bytes;
}

// The DIBs are freed first because Level has no destructor that would do it. The emptied vector
// makes a second call harmless.
void MipLevels::Clear() {
    for (Level& level : levels)
        FreeDib(level.dib);
    levels.clear(); // and the tiled copies with them
}
