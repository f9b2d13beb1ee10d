// Debug aid: takes the selected target (8-bit with the context's palette, or
// 32-bit) and writes it as a .bmp file, rows bottom-up as they are stored.
#include "render/context.h"
#include "render/state.h"

#include <cstdio>

// Checks the target and works out the sizes before opening the file, so a refused target leaves an
// existing file at the path untouched. From then on ok carries the first failure past the
// remaining writes to the one close; a failed write leaves a partial file behind.
int PlumeWriteTargetBmp(const char* path) {
    if (!path) return PlumeFail(PlumeErrNullArgument);
    const PlumeContext& c = PlumeCurrentState();
    if (!c.bits) return PlumeFail(PlumeErrNoBits);
    // Positive sizes also keep the unsigned casts of stride and height below from wrapping.
    if ((c.DepthClass != Depth8Bit && c.DepthClass != Depth32Bit) || c.width <= 0 || c.height <= 0)
        return PlumeFail(PlumeErrBadBitmap);

    const bool indexed = c.DepthClass == Depth8Bit;
    const uint32_t paletteBytes = indexed ? 256 * sizeof(RGBQUAD) : 0;
    // Multiplied in 64 bits because the header's size fields hold only 32. An 8-bit target of 10
    // by 2 has stride 12, so 24 pixel bytes.
    const uint64_t pixelBytes = static_cast<uint64_t>(c.stride) * static_cast<uint64_t>(c.height);
    const uint32_t offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + paletteBytes;
    if (pixelBytes + offset > 0xFFFFFFFFu) return PlumeFail(PlumeErrBadBitmap);

    BITMAPFILEHEADER file{0x4D42, static_cast<uint32_t>(offset + pixelBytes), 0, 0, offset};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = c.width;
    info.biHeight = c.height; // positive: bottom-up, like every target
    info.biPlanes = 1;
    info.biBitCount = indexed ? 8 : 32;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<uint32_t>(pixelBytes);
    info.biClrUsed = indexed ? 256 : 0;

    std::FILE* f = std::fopen(path, "wb");
    if (!f) return PlumeFail(PlumeErrNullArgument);
    bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info, sizeof info, 1, f) == 1;
    if (indexed) {
        RGBQUAD quads[256];
        for (int i = 0; i < 256; ++i) {
            const PALETTEENTRY& e = c.targetPalette.palPalEntry[i];
            // Palette entries run red, green, blue; the file wants blue first and a zero fourth
            // byte.
            quads[i] = {e.peBlue, e.peGreen, e.peRed, 0};
        }
        ok = ok && std::fwrite(quads, sizeof quads, 1, f) == 1;
    }
    // Rows are already padded to whole 32-bit words, as the format requires, so each goes out at
    // full stride.
    for (int32_t y = 0; ok && y < c.height; ++y)
        ok = std::fwrite(c.bits + static_cast<size_t>(y) * static_cast<size_t>(c.stride),
                         static_cast<size_t>(c.stride), 1, f) == 1;
    // Closing comes first in the expression so it runs even after a failure; it also flushes,
    // which can itself fail.
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 0 : PlumeFail(PlumeErrNullArgument);
}
