// The surfaces' DIB blocks and the index form of their colour tables.
#include "surface/dib.h"

#include <cstdlib>
#include <cstring>

namespace {

// The 16 colours of a new table, as red-green-blue; stored blue, green, red, 0.
constexpr uint32_t kStandardColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                           0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The renderer addresses rows with 16-bit row numbers in places; the scene
// itself stays far below this.
constexpr int32_t kMaxRows = 32768;

} // namespace

BITMAPINFOHEADER* NewSurfaceDib(int32_t depth, int32_t width, int32_t height) {
    // Height 0 passes: BufferRegion asks for that to get a header and one spare row without image
    // rows.
    if (depth <= 0 || depth > 32 || width < 0 || height < 0 || height >= kMaxRows) return nullptr;
    const uint64_t stride = static_cast<uint64_t>(DibRowBytes(width, depth));
    const uint32_t colours = depth <= 8 ? (1u << depth) : 0u;
    // Header, colour table, image rows and the spare row, summed in 64 bits so that the limit test
    // below sees the unwrapped size. Depth 8, a stride of 8 and height 2 give 40 + 1024 + 24 =
    // 1088 bytes.
    const uint64_t size = 40 + 4 * uint64_t{colours} + stride * (static_cast<uint64_t>(height) + 1);
    if (stride * static_cast<uint64_t>(height) > 0x7FFFFFFF || size > 0x7FFFFFFF) return nullptr;
    auto* h = static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(size)));
    if (!h) return nullptr;
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<uint16_t>(depth);
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<uint32_t>(stride * static_cast<uint64_t>(height));
    h->biXPelsPerMeter = 1000;
    h->biYPelsPerMeter = 1000;
    // Depths 4 and 8 get a count and colours; another depth below 8 has room for its table, which
    // stays zero from calloc.
    h->biClrUsed = depth == 4 ? 16 : depth == 8 ? 256 : 0;
    h->biClrImportant = h->biClrUsed;
    auto* table = reinterpret_cast<RGBQUAD*>(h + 1);
    for (uint32_t i = 0; i < h->biClrUsed; ++i) {
        // Entries past 15 repeat the sixteen: entry 17 is again 0x800000, stored as blue 0, green
        // 0, red 0x80.
        const uint32_t rgb = kStandardColours[i % 16];
        table[i] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb >> 16), 0};
    }
    return h;
}

void FreeSurfaceDib(BITMAPINFOHEADER* dib) {
    std::free(dib);
}

void SetIndexForm(BITMAPINFOHEADER* dib) {
    const uint32_t n = DibColourCount(dib);
    if (dib->biCompression == BI_BITFIELDS && n == 3) return;
    auto* words = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dib) + dib->biSize);
    // Two-byte words over four-byte entries: 256 indices overwrite 512 bytes, the first 128
    // colours, and the later entries keep their bytes.
    for (uint32_t i = 0; i < n; ++i)
        words[i] = static_cast<uint16_t>(i);
}
