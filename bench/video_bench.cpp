// Video faces: what one delivered frame costs in steady playback of a 640 x 480
// H.264 clip (decode, colour conversion, row copy), and what the loop back
// from the last frame to the first costs (a seek and a key frame). The clip
// is made with the ffmpeg command at start; without ffmpeg or the plugin the
// benchmarks report an error and measure nothing.
#include "images/videoimage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kRate = 25;
constexpr int kFrames = 250; // ten seconds
// A key frame every two seconds, as streaming encodes have them: it keeps
// the untimed step to the last frame before each loop back short.
constexpr int kKeyInterval = 50;
constexpr uint32_t kFrameMs = 1000 / kRate;

struct Clip {
    std::string folder, file;
    VideoImage* image = nullptr;
    std::string error;

    Clip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pavovideo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "no temporary folder";
            return;
        }
        folder = pattern;
        file = folder + "/clip.mp4";
        std::string command =
            "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc=size=640x480:rate=" +
            std::to_string(kRate) + ":duration=" + std::to_string(kFrames / kRate) + " -c:v libx264 -g " +
            std::to_string(kKeyInterval) + " -pix_fmt yuv420p '" + file + "' </dev/null >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            error = "the ffmpeg command could not make the clip";
            return;
        }
        LoadVideoSupport(1);
        if (!IsVideoAvailable()) {
            error = "video plugin not found beside the executable";
            return;
        }
        image = static_cast<VideoImage*>(OpenVideoImage(file));
        if (!image)
            error = "the plugin could not open the clip";
        else
            image->SetTime(1); // starts the shared clock at 1 ms
    }
    ~Clip() {
        ReleaseImage(image);
        UnloadVideoSupport();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // Frame n as a face gets it: the clock asks for it, the image's thread
    // decodes it (waited for here: that is the cost measured), then a draw.
    const BITMAPINFOHEADER* Show(int n) {
        image->SetTime(VideoStartTime() + uint32_t(n) * kFrameMs + kFrameMs / 2);
        WaitForVideoFrames();
        return image->GetDib();
    }
};

Clip& TheClip() {
    static Clip clip;
    return clip;
}

void BM_VideoSteadyPlayback(benchmark::State& state) {
    Clip& clip = TheClip();
    if (!clip.image) return state.SkipWithError(clip.error.c_str());
    int n = 0;
    clip.Show(0);
    for (auto _ : state) {
        // Frames 1 .. last in order; the loop back is left to the other
        // benchmark, so it is taken out of the timing here.
        if (++n == kFrames) {
            state.PauseTiming();
            n = 1;
            clip.Show(0);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(clip.Show(n));
    }
    state.SetItemsProcessed(state.iterations()); // frames per second
}
BENCHMARK(BM_VideoSteadyPlayback)->Unit(benchmark::kMillisecond);

void BM_VideoLoopBack(benchmark::State& state) {
    Clip& clip = TheClip();
    if (!clip.image) return state.SkipWithError(clip.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        clip.Show(kFrames - 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(clip.Show(0));
    }
}
// Each iteration first decodes its way to the last frame, untimed; a fixed
// count keeps that from stretching the run.
BENCHMARK(BM_VideoLoopBack)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
