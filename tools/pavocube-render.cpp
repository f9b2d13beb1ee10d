// pavocube-render: the saver's scene drawn without a display, frame by frame
// on one in-memory surface, optionally written out as pictures or a video.
#include "tools/pngwrite.h"
#include "tools/progress.h"
#include "tools/renderjob.h"
#include "tools/videoout.h"

#include "images/picturefolder.h"
#include "platform/picturereader.h"
#include "surface/memoryregion.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Ctrl-C and SIGTERM end the run after the frame being drawn, and a video
// is finished with the frames so far; a second one ends the program at once
// (the handler resets itself), leaving the old file.
volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) {
    stopSignal = signal;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit (ulimit -f) makes a write fail like a full disk,
    // instead of killing the process before it can clean up.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Ends as the signal would have ended it, so that a shell sees the Ctrl-C.
int EndBySignal(int signal) {
    std::fflush(nullptr);
    std::raise(signal); // the handler was reset: the default action
    return 128 + signal;
}

} // namespace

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
    CatchStopSignals();
    options.stop = &stopSignal;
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
    if (!result.error.empty()) {
        video.Abandon();
        std::fprintf(stderr, "pavocube-render: %s\n", result.error.c_str());
        if (!options.video.empty())
            std::fprintf(stderr, "pavocube-render: %s is as it was\n", options.video.c_str());
        return 1;
    }
    if (!options.video.empty() && result.frames == 0) {
        video.Abandon(); // stopped before a frame: a video of none plays nowhere
    } else if (!video.Finish(error)) {
        std::fprintf(stderr, "pavocube-render: %s: %s; it is as it was\n", options.video.c_str(),
                     error.c_str());
        return 1;
    }
    if (result.stopped) {
        const std::string what = options.video.empty() ? std::string("")
                                 : result.frames == 0  ? "; " + options.video + " is as it was"
                                                       : "; " + options.video + " has them";
        std::fprintf(stderr, "pavocube-render: stopped by %s after %d frames%s\n", strsignal(stopSignal),
                     result.frames, what.c_str());
        return EndBySignal(stopSignal);
    }
    if (writing) progress.Finish(result.frames);
    std::printf("%s\n", FormatRenderResult(options, result).c_str());
    return 0;
}
