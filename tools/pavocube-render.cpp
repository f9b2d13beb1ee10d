// pavocube-render: the saver's scene drawn without a display, frame by frame
// on one in-memory surface, optionally written out as pictures.
#include "tools/pngwrite.h"
#include "tools/renderjob.h"

#include "platform/picturereader.h"
#include "surface/memoryregion.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(argc, argv, options, error)) {
        if (error.empty()) {
            std::fputs(RenderUsage(), stdout);
            return 0;
        }
        std::fprintf(stderr, "pavocube-render: %s\n%s", error.c_str(), RenderUsage());
        return 2;
    }
    if (!options.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.outDir, ec);
        if (!std::filesystem::is_directory(options.outDir)) {
            std::fprintf(stderr, "pavocube-render: cannot make the folder %s\n", options.outDir.c_str());
            return 1;
        }
    }
    // PNG, JPEG, WebP and GIF faces, read as the saver reads them.
    InstallPictureReader();
    if (!PrepareRenderer(options, error)) {
        std::fprintf(stderr, "pavocube-render: %s\n", error.c_str());
        return 1;
    }
    FrameSink sink;
    if (!options.outDir.empty())
        sink = [&options](int frame, const MemoryRegion& surface, std::string& err) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.%s", frame, options.png ? "png" : "bmp");
            const std::string path = (std::filesystem::path(options.outDir) / name).string();
            if (options.png ? WriteSurfacePng(surface, path) : WriteSurfaceBmp(surface, path)) return true;
            err = "cannot write " + path;
            return false;
        };
    const RenderResult result = RunFrames(options, nullptr, sink);
    for (const std::string& file : result.unreadable)
        std::fprintf(stderr, "pavocube-render: cannot open the picture %s\n", file.c_str());
    if (result.folderFiles >= 0)
        std::fprintf(stderr, "pavocube-render: picture folder: %d files, %d opened, %d shown\n",
                     result.folderFiles, result.folderOpened, result.folderShown);
    if (!result.error.empty()) {
        std::fprintf(stderr, "pavocube-render: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%s\n", FormatRenderResult(options, result).c_str());
    return 0;
}
