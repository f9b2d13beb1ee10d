// pavocube-render: the saver's scene drawn without a display, frame by frame
// on one in-memory surface, optionally written out as pictures or a video.
#include "tools/pngwrite.h"
#include "tools/progress.h"
#include "tools/renderjob.h"
#include "tools/videoout.h"

#include "images/picturefolder.h"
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
    VideoOutput video;
    if (!options.video.empty()) {
        PavoVideoEncoderSettings settings{};
        settings.width = options.width;
        settings.height = options.height;
        settings.rateNum = options.rateNum;
        settings.rateDen = options.rateDen;
        settings.crf = options.crf;
        settings.quality = options.quality;
        if (!video.Open(options.video, settings, error)) {
            std::fprintf(stderr, "pavocube-render: %s\n", error.c_str());
            return 1;
        }
    }
    const bool writing = !options.outDir.empty() || !options.video.empty();
    Progress progress(options.frames, options.video.empty() ? options.outDir : options.video);
    FrameSink sink;
    if (writing)
        sink = [&](int frame, const MemoryRegion& surface, std::string& err) {
            if (!options.outDir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "frame_%04d.%s", frame, options.png ? "png" : "bmp");
                const std::string path = (std::filesystem::path(options.outDir) / name).string();
                if (!(options.png ? WriteSurfacePng(surface, path) : WriteSurfaceBmp(surface, path))) {
                    err = "cannot write " + path;
                    return false;
                }
            }
            if (!options.video.empty() && !video.Write(surface, err)) return false;
            progress.Update(frame + 1);
            return true;
        };
    const RenderResult result = RunFrames(options, nullptr, sink);
    // The folder is gone; a decode it left running stops at its next read.
    PictureWorkersEnded(PictureWallLimitMs);
    if (writing) progress.Clear();
    for (const std::string& file : result.unreadable)
        std::fprintf(stderr, "pavocube-render: cannot open the picture %s\n", file.c_str());
    for (const std::string& folder : result.unreadableFolders)
        std::fprintf(stderr, "pavocube-render: cannot read the folder %s\n", folder.c_str());
    if (result.folderFiles >= 0)
        std::fprintf(stderr, "pavocube-render: picture folder: %d files, %d opened, %d shown\n",
                     result.folderFiles, result.folderOpened, result.folderShown);
    if (result.error.empty() && !video.Close(error)) {
        std::fprintf(stderr, "pavocube-render: %s: %s\n", options.video.c_str(), error.c_str());
        return 1;
    }
    if (!result.error.empty()) {
        std::fprintf(stderr, "pavocube-render: %s\n", result.error.c_str());
        return 1;
    }
    if (writing) progress.Finish(result.frames);
    std::printf("%s\n", FormatRenderResult(options, result).c_str());
    return 0;
}
