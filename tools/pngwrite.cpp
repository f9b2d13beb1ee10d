// PNG output of a surface through libpng, with its rows flipped to top-down.
// Frames are written by the thousand, so the cheap settings: one fixed row
// filter and zlib's fastest level (libpng's default tries every filter on
// every row, which costs more than drawing the frame).
#include "tools/pngwrite.h"

#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool WriteSurfacePng(const MemoryRegion& surface, const std::string& path) {
    const int w = surface.GetRect()->right, h = surface.GetRect()->bottom;
    const bool palettised = surface.Depth() == 8;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports failures by longjmp; nothing with a destructor is made
    // between here and the end.
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    png_color palette[256];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 palettised ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palettised) {
        for (int i = 0; i < 256; ++i) {
            const PALETTEENTRY& e = SharedPalette.palPalEntry[i];
            palette[i] = {e.peRed, e.peGreen, e.peBlue};
        }
        png_set_PLTE(png, info, palette, 256);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (!palettised) {
        png_set_bgr(png);                         // pixels are blue, green, red
        png_set_filler(png, 0, PNG_FILLER_AFTER); // and a fourth byte that is not part of the picture
    }
    auto* bits = static_cast<png_bytep>(surface.bits);
    for (int row = 0; row < h; ++row)
        rows[static_cast<size_t>(h - 1 - row)] = bits + static_cast<size_t>(row) * surface.Stride();
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}
