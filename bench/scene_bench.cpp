// The scene's frame rate through our renderer and through QPainter: every
// size, depth, transparency and scene of interest, median milliseconds per
// frame over a run of pavocube-render's deterministic frames.
//
//   scene_bench [FRAMES] [SCENE...]
//
// With scene names only those run: "default", "benchmark", "busiest" (the
// logo faces), and the photo table: "busy" (3 cubes of size 2, 18 boxes, six
// different 1024 x 768 photos) and "crowd" (16 cubes of 1.25, 256 boxes, six
// photos), each at 1920 x 1080 and 3840 x 2160, opaque and see-through.
// plume_ms is one thread (Threads=1), auto_ms the automatic bands over
// threads (Threads=0) with the bands of the last frame; of_qp is the one
// thread's frame time as a share of QPainter's; saver_fps is the rate the
// saver reaches with the automatic bands when it redraws every 15 ms, as far
// as drawing limits it; the cpu columns are processor time of all threads.
#include "tools/qpainterregion.h"
#include "tools/renderjob.h"

#include "scene/scenerandom.h"
#include "settings/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Sizes {
    int w, h;
};

struct Scene {
    const char* name;
    const char* profile; // null: the benchmark's test scene
    bool photos;         // six generated photos as Image1..Image6
    std::vector<Sizes> sizes;
    std::vector<int> depths;
};

// A 1024 x 768 24-bit picture with what makes photos costly to sample: no
// two texels alike, smooth colour over the whole picture and fine detail.
// Each seed gives a different one.
void WritePhoto(const fs::path& path, int seed) {
    constexpr int W = 1024, H = 768, Stride = W * 3;
    std::vector<uint8_t> file(54 + static_cast<size_t>(Stride) * H);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(file.data() + at, &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, W);
    put32(22, H);
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<uint32_t>(Stride) * H);
    uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    const double fx = 0.004 + 0.001 * seed, fy = 0.006 - 0.0005 * seed;
    for (int y = 0; y < H; ++y) {
        uint8_t* row = file.data() + 54 + static_cast<size_t>(y) * Stride;
        for (int x = 0; x < W; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 27) - 16;
            auto channel = [&](double phase) {
                const double v = 128 + 90 * std::sin(fx * x + phase) * std::cos(fy * y - phase) + n;
                return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            };
            row[3 * x] = channel(seed);
            row[3 * x + 1] = channel(2.0 + seed);
            row[3 * x + 2] = channel(4.0 + 0.5 * seed);
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::string PhotoKeys(const fs::path& dir) {
    std::string keys;
    for (int i = 0; i < 6; ++i) {
        const fs::path photo = dir / ("photo" + std::to_string(i + 1) + ".bmp");
        if (!fs::exists(photo)) WritePhoto(photo, i);
        keys += "Image" + std::to_string(i + 1) + "=" + photo.string() + "\n";
    }
    return keys;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::vector<Sizes> allSizes = {{640, 480}, {1920, 1080}, {3840, 2160}};
    const std::vector<Sizes> bigSizes = {{1920, 1080}, {3840, 2160}};
    const Scene scenes[] = {
        {"default", "", false, allSizes, {8, 32}},
        {"benchmark", nullptr, false, allSizes, {8, 32}},
        // The most that the speed table ever chooses.
        {"busiest", "[Cube]\nNumber=3\nSize=2.0\n[Box]\nNumber=18\n", false, allSizes, {8, 32}},
        // The photos' keys go on after these, so [Cube] comes last.
        {"busy", "[Box]\nNumber=18\n[Cube]\nNumber=3\nSize=2.0\n", true, bigSizes, {32}},
        {"crowd", "[Box]\nNumber=256\n[Cube]\nNumber=16\nSize=1.25\n", true, bigSizes, {32}},
    };
    std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);
    auto chosen = [&](const Scene& s) {
        return wanted.empty() || std::find(wanted.begin(), wanted.end(), s.name) != wanted.end();
    };
    // A folder of its own: a profile in a folder others may write to (/tmp) is not read.
    const fs::path work = fs::temp_directory_path() / "pavo_scene_bench";
    fs::create_directories(work);
    const std::string ini = (work / "pavocube.INI").string();

    RenderOptions options;
    options.frames = frames;
    std::string error;
    if (!PrepareRenderer(options, error)) {
        std::fprintf(stderr, "scene_bench: %s\n", error.c_str());
        return 1;
    }
    std::printf("%-9s %-9s %-5s %-5s %9s %9s %9s %11s %6s %8s %8s %5s %9s %10s\n", "scene", "size", "depth",
                "trans", "plume_ms", "plume_min", "cpu_ms", "qpainter_ms", "of_qp", "auto_ms", "auto_cpu",
                "bands", "saver_fps", "presented");
    for (const Scene& scene : scenes) {
        if (!chosen(scene)) continue;
        std::string profile = scene.profile ? scene.profile : "";
        if (scene.photos) profile += PhotoKeys(work);
        std::ofstream(ini) << profile;
        SetProfilePath(ini);
        options.benchmarkScene = scene.profile == nullptr;
        for (const Sizes& size : scene.sizes) {
            options.width = size.w;
            options.height = size.h;
            for (int transparency : {0, 1}) {
                options.transparency = transparency;
                options.depth = 32;
                options.threads = 1;
                const RenderResult painter = RunFrames(
                    options, [](int t, int) { return std::make_unique<QPainterRegion>(t); }, nullptr);
                for (int depth : scene.depths) {
                    options.depth = depth;
                    // The bands draw the very scene of the one thread (each
                    // run takes the scene's random numbers on from the last).
                    const uint32_t sceneState = SceneRandomState;
                    options.threads = 1;
                    const RenderResult ours = RunFrames(options, nullptr, nullptr);
                    const uint32_t next = SceneRandomState;
                    SceneRandomState = sceneState;
                    options.threads = 0;
                    const RenderResult bands = RunFrames(options, nullptr, nullptr);
                    SceneRandomState = next;
                    if (!ours.error.empty() || !painter.error.empty()) {
                        std::fprintf(stderr, "scene_bench: %s%s\n", ours.error.c_str(),
                                     painter.error.c_str());
                        return 1;
                    }
                    char sizeText[16];
                    std::snprintf(sizeText, sizeof sizeText, "%dx%d", size.w, size.h);
                    // A frame is due every 15 ms; a slower one delays the next.
                    const double fps = 1000.0 / std::max(15.0, bands.msMedian);
                    std::printf(
                        "%-9s %-9s %-5d %-5d %9.3f %9.3f %9.3f %11.3f %6.2f %8.3f %8.3f %5d %9.1f %10.0f\n",
                        scene.name, sizeText, depth, transparency, ours.msMedian, ours.msMin,
                        ours.cpuMsMedian, painter.msMedian, ours.msMedian / painter.msMedian, bands.msMedian,
                        bands.cpuMsMedian, bands.bands, fps, ours.presentedPerFrame);
                    std::fflush(stdout);
                }
            }
        }
    }
    fs::remove_all(work);
    return 0;
}
