// The headless renderer's work: the scene drawn frame after frame on one
// in-memory surface exactly as the saver draws it, with a fixed clock so that
// every run gives the same pictures. Shared by pavocube-render and the bench.
#pragma once

#include "settings/profile.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MemoryRegion;

struct RenderOptions {
    std::string outDir; // empty: draw only
    int width = 640, height = 480;
    int frames = 100;
    double start = 0.0;
    int depth = 32;
    int transparency = -1; // -1: the profile's setting (the benchmark scene: 0)
    std::string ini;       // empty: the user's profile
    bool benchmarkScene = false;
    bool png = false;
    std::string video;                      // empty: no video; else the file (.mp4, .mkv, .webm)
    int rateNum = 200, rateDen = 3;         // --fps: the saver's own top rate, one frame per 15 ms
    int crf = -1, quality = 0;              // --crf, --quality; neither: the codec's good default
    std::vector<ProfileOverride> overrides; // the hack options (-cubes 3, ...)
    int threads = -1;                       // bands over threads (plume.h); -1: the profile's "Threads"
    // The saver's clock instead of 15 ms a frame: frames paced 15 ms apart,
    // FrameClock the milliseconds since the run began, and no waiting for a
    // picture folder. What a user sees (for benches).
    bool realClock = false;
    // Set (by a signal handler, say) to end the run after the frame being
    // drawn: the frames so far count as the run's.
    const volatile std::sig_atomic_t* stop = nullptr;
};

// Parses the command line (argv[0] is skipped). On failure returns false
// with the reason in error; "--help" gives false with an empty error.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);
const char* RenderUsage();

struct RenderResult {
    int frames = 0;       // drawn (fewer than asked when stopped)
    bool stopped = false; // options.stop ended the run early
    double msMedian = 0, msMin = 0, msMax = 0;
    double msToFirstFrame = 0;   // from the start of the run to the first frame drawn
    std::vector<double> frameMs; // each frame's drawing time
    // Processor time of the whole process per frame (every thread), median.
    double cpuMsMedian = 0;
    int bands = 1; // of the last frame (plume.h, PlumeLastBatchBands)
    // Mean over the frames after the first (the first always shows everything).
    double presentedPerFrame = 0;
    std::string error; // non-empty when the run could not be made
    // Every picture file that could not be opened: Image1..Image6, then the
    // folder's in the order it met them.
    std::vector<std::string> unreadable;
    // Subfolders of the picture folder that could not be read.
    std::vector<std::string> unreadableFolders;
    // With a picture folder: files of a picture type found, opened, put on faces.
    int folderFiles = -1, folderOpened = 0, folderShown = 0;
};

// Makes the surface to draw on (null: the in-memory surface of options.depth).
using SurfaceFactory = std::function<std::unique_ptr<MemoryRegion>(int transparency, int depth)>;
// Called after each frame with its index and the surface (writing files, say);
// false stops the run with the error it set.
using FrameSink = std::function<bool(int frame, const MemoryRegion& surface, std::string& error)>;

// Runs once per process: render tables, logo, profile path.
bool PrepareRenderer(const RenderOptions& options, std::string& error);
RenderResult RunFrames(const RenderOptions& options, const SurfaceFactory& makeSurface,
                       const FrameSink& sink);

// The summary line every run ends with.
std::string FormatRenderResult(const RenderOptions& options, const RenderResult& result);

// The surface's own DIB as a .bmp file: 8-bit with SharedPalette, or 32-bit.
bool WriteSurfaceBmp(const MemoryRegion& surface, const std::string& path);
