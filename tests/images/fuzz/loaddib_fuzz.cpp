// Feeds arbitrary bytes to the bitmap reader. Whatever it accepts must be a
// block the renderer can walk: a 40-byte header, bottom-up rows of the size
// the header says, a whole colour table, masks only where the samplers read
// them. Every byte of an accepted block is read, so AddressSanitizer sees any
// block smaller than its header claims.
#include "images/dib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0; // fmemopen refuses an empty buffer
    std::FILE* file = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    BITMAPINFOHEADER* dib = LoadDibStream(file);
    std::fclose(file);
    if (!dib) return 0;

    const uint32_t stride = DibStride(dib->biWidth, dib->biBitCount);
    if (dib->biSize != 40 || dib->biWidth <= 0 || dib->biHeight <= 0 || dib->biHeight > MaxDibRows ||
        stride == 0 || uint64_t(stride) * uint32_t(dib->biHeight) != dib->biSizeImage)
        std::abort();
    if (dib->biCompression == BI_BITFIELDS) {
        uint32_t masks[3];
        std::memcpy(masks, reinterpret_cast<const uint8_t*>(dib) + 40, sizeof masks);
        bool sampled =
            (dib->biBitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F) ||
            (dib->biBitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF);
        if (!sampled) std::abort();
    }
    const uint8_t* block = reinterpret_cast<const uint8_t*>(dib);
    const uint8_t* bits = DibBits(dib);
    volatile uint8_t sink = 0;
    for (const uint8_t* p = block; p < bits + dib->biSizeImage; ++p)
        sink = sink ^ *p;
    FreeDib(dib);
    return 0;
}
