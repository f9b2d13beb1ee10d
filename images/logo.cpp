// The built-in logo, carried in the executable as the packed DIB of
// resources/logo.bmp (see embedlogo.cmake), and the start-up check that it is
// the picture we made.
#include "images/dib.h"
#include "images/faceimage.h"

#include <cstddef>
#include <cstring>

extern const unsigned char LogoDib[];
extern const std::size_t LogoDibSize;

namespace {

// 197 x 197 pixels, 16 colours at 4 bits: header, 16 RGBQUADs, 100-byte rows.
constexpr std::size_t LogoBytes = 40 + 16 * 4 + 19700;

// FNV-1a (64 bits) of the logo's packed DIB as resources/makelogo.py draws
// it (the script prints it). Remaking the logo means updating this constant.
constexpr uint64_t LogoDigest = 0x05b8e5b0efbb41f2ull;

uint64_t Fnv1a64(const unsigned char* bytes, std::size_t count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

const BITMAPINFOHEADER* LoadDibResource(int id) {
    if (id != IDB_LOGO || LogoDibSize < sizeof(BITMAPINFOHEADER)) return nullptr;
    auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(LogoDib);
    // Only a whole block is handed out: header, colour table and pixels.
    std::size_t needed = std::size_t(DibBits(dib) - LogoDib) + dib->biSizeImage;
    return dib->biSize == 40 && needed <= LogoDibSize ? dib : nullptr;
}

bool CheckLogoDib(const BITMAPINFOHEADER* dib) {
    if (!dib) return false;
    // The fixed fields first, so that the digest below never reads past a
    // block that is not the logo's size.
    if (dib->biSize != 40 || dib->biWidth != 197 || dib->biHeight != 197 || dib->biPlanes != 1 ||
        dib->biBitCount != 4 || dib->biCompression != BI_RGB || dib->biSizeImage != 19700 ||
        dib->biXPelsPerMeter != 0 || dib->biYPelsPerMeter != 0 || dib->biClrUsed != 16)
        return false;
    return Fnv1a64(reinterpret_cast<const unsigned char*>(dib), LogoBytes) == LogoDigest;
}

bool CheckDefaultDib() {
    return CheckLogoDib(GetDefaultDib());
}
