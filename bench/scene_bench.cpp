// The scene's frame rate through our renderer and through QPainter: every
// size, depth, transparency and scene of interest, median milliseconds per
// frame over a run of pavocube-render's deterministic frames.
#include "tools/qpainterregion.h"
#include "tools/renderjob.h"

#include "settings/profile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Scene {
    const char* name;
    const char* profile; // null: the benchmark's test scene
};

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    const Scene scenes[] = {
        {"default", ""},
        {"benchmark", nullptr},
        // The most that the speed table ever chooses.
        {"busiest", "[Cube]\nNumber=3\nSize=2.0\n[Box]\nNumber=18\n"},
    };
    const int sizes[][2] = {{640, 480}, {1920, 1080}, {3840, 2160}};
    // A folder of its own: a profile in a folder others may write to (/tmp) is not read.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pavo_scene_bench";
    std::filesystem::create_directories(folder);
    const std::string ini = (folder / "pavocube.INI").string();

    RenderOptions options;
    options.frames = frames;
    std::string error;
    if (!PrepareRenderer(options, error)) {
        std::fprintf(stderr, "scene_bench: %s\n", error.c_str());
        return 1;
    }
    std::printf("%-9s %-9s %-5s %-5s %10s %10s %12s %8s %12s\n", "scene", "size", "depth", "trans",
                "plume_ms", "plume_min", "qpainter_ms", "ratio", "presented");
    for (const Scene& scene : scenes) {
        std::ofstream(ini) << (scene.profile ? scene.profile : "");
        SetProfilePath(ini);
        options.benchmarkScene = scene.profile == nullptr;
        for (const auto& size : sizes) {
            options.width = size[0];
            options.height = size[1];
            for (int transparency : {0, 1}) {
                options.transparency = transparency;
                options.depth = 32;
                const RenderResult painter = RunFrames(
                    options, [](int t, int) { return std::make_unique<QPainterRegion>(t); }, nullptr);
                for (int depth : {8, 32}) {
                    options.depth = depth;
                    const RenderResult ours = RunFrames(options, nullptr, nullptr);
                    if (!ours.error.empty() || !painter.error.empty()) {
                        std::fprintf(stderr, "scene_bench: %s%s\n", ours.error.c_str(),
                                     painter.error.c_str());
                        return 1;
                    }
                    char sizeText[16];
                    std::snprintf(sizeText, sizeof sizeText, "%dx%d", size[0], size[1]);
                    std::printf("%-9s %-9s %-5d %-5d %10.3f %10.3f %12.3f %8.2f %12.0f\n", scene.name,
                                sizeText, depth, transparency, ours.msMedian, ours.msMin, painter.msMedian,
                                painter.msMedian / ours.msMedian, ours.presentedPerFrame);
                    std::fflush(stdout);
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
