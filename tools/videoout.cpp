// The encoder reached through the plugin.
#include "tools/videoout.h"

#include "images/videoimage.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <dlfcn.h>

namespace {

constexpr int32_t kErrorSize = 256;

} // namespace

VideoOutput::~VideoOutput() {
    std::string ignored;
    Close(ignored);
}

bool VideoOutput::Open(const std::string& path, PavoVideoEncoderSettings& settings, std::string& error) {
    void* library = OpenVideoPlugin();
    if (!library || !ResolvePavoVideoEncoderEntryPoints(
                        [library](const char* name) { return dlsym(library, name); }, entries)) {
        error = std::string("video output needs ") + PAVOVIDEO_LIBRARY_NAME +
                " with its encoder beside the program";
        return false;
    }
    char reason[kErrorSize] = {};
    encoder = entries.open(path.c_str(), &settings, reason, kErrorSize);
    if (!encoder) error = reason;
    return encoder != nullptr;
}

bool VideoOutput::Write(const MemoryRegion& surface, std::string& error) {
    const void* bits = surface.bits;
    auto stride = static_cast<int32_t>(surface.Stride());
    if (surface.Depth() == 8) {
        const int w = surface.GetRect()->right, h = surface.GetRect()->bottom;
        converted.resize(static_cast<size_t>(w) * h); // once: every frame has the same size
        const auto* in = static_cast<const uint8_t*>(surface.bits);
        for (int row = 0; row < h; ++row) {
            const uint8_t* line = in + static_cast<size_t>(row) * surface.Stride();
            uint32_t* out = converted.data() + static_cast<size_t>(row) * w;
            for (int x = 0; x < w; ++x) {
                const PALETTEENTRY& e = SharedPalette.palPalEntry[line[x]];
                out[x] = uint32_t(e.peBlue) | uint32_t(e.peGreen) << 8 | uint32_t(e.peRed) << 16;
            }
        }
        bits = converted.data();
        stride = w * 4;
    }
    char reason[kErrorSize] = {};
    if (entries.write(encoder, bits, stride, reason, kErrorSize) == 0) return true;
    error = reason;
    return false;
}

bool VideoOutput::Close(std::string& error) {
    if (!encoder) return true;
    char reason[kErrorSize] = {};
    const bool ok = entries.close(encoder, reason, kErrorSize) == 0;
    encoder = nullptr;
    if (!ok) error = reason;
    return ok;
}
