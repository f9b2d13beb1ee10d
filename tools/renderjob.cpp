// Options, the frame loop and the .bmp writer of the headless renderer.
#include "tools/renderjob.h"

#include "images/faceimage.h"
#include "images/picturefolder.h"
#include "images/videoimage.h"
#include "render/plume.h"
#include "scene/cubeanimation.h"
#include "scene/frameclock.h"
#include "scene/startup.h"
#include "scene/view.h"
#include "settings/cubeprofile.h"
#include "settings/hackoptions.h"
#include "settings/profile.h"
#include "settings/profiletext.h"
#include "surface/dib.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <thread>
#include <time.h>

namespace {

// The scene erases with a rectangle of +-4096 pixels about the centre.
constexpr int kMaxSide = 8192;

// The whole text has to be a decimal number in int range: "12x" fails on the character left over,
// "" because nothing was read. errno is cleared first because strtol sets it on overflow but does
// not reset it on success. On failure out keeps its old value.
bool ParseInt(const char* text, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// The self-comparison turns away NaN and the two bounds turn away infinities, so callers can do
// arithmetic on the result. Unlike ParseInt it writes out even when it returns false.
bool ParseDouble(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && !*end && out == out && out < 1e12 && out > -1e12;
}

// Processor time summed over the threads of the process, so a frame drawn by several threads at
// once can cost more here than it lasts on the wall clock.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Takes a copy to sort, so the caller's list stays in frame order. An even count averages the
// middle two: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5. The list must not be empty, or the indexing runs
// outside it; RunFrames checks that first.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

const char* RenderUsage() {
    // Static, so that the pointer returned stays good after the call.
    static const std::string usage =
        "usage: pavocube-render [--out DIR] [--size WxH] [--frames N] [--start T] [--depth 8|32]\n"
        "                       [--transparency 0|1] [--ini FILE] [--scene saver|benchmark] [--format "
        "bmp|png]\n"
        "                       [--threads N] [--video FILE.mp4|.mkv|.webm] [--fps R] [--quality 1-100 | "
        "--crf N]\n"
        "                       [hack options]\n"
        "hack options, in place of the profile's values:\n" +
        HackOptionsUsage();
    return usage.c_str();
}

// Works in two passes: ParseHackOptions takes the hack options out, then the loop reads what it
// left over as pairs of name and value. False with an error text means a bad command line; false
// with an empty text means help was asked for. Options read before a failure have already been
// stored in o.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    // Our own options of the hack options' names: --video FILE is the output,
    // -video the video faces.
    static constexpr std::string_view kOwnNames[] = {"--video", "--fps", "--transparency"};
    // The gate before the chain of comparisons below: an option has to be in this list and have a
    // branch there. Missing here it is reported as unknown; missing there its value would be
    // swallowed without a word.
    static constexpr std::string_view kOwnValued[] = {
        "--out",   "--size",   "--frames", "--start",   "--depth", "--threads", "--ini",
        "--scene", "--format", "--crf",    "--quality", "--video", "--fps",     "--transparency"};
    HackOptions hack;
    if (!ParseHackOptions(std::vector<std::string>(argv + 1, argv + argc), hack, error, kOwnNames))
        return false;
    if (hack.fps) {
        error = "-fps is for the saver's windows; every run here ends with its timings";
        return false;
    }
    o.overrides = std::move(hack.overrides);
    const std::vector<std::string>& args = hack.rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // The empty text is how main tells help from a mistake: it prints the usage to
            // standard output and returns 0 instead of 2.
            error.clear();
            return false;
        }
        if (std::find(std::begin(kOwnValued), std::end(kOwnValued), arg) == std::end(kOwnValued)) {
            error = "unknown option " + QuoteArgument(arg);
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "missing value after " + arg;
            return false;
        }
        // Steps past the value, so the next round starts at the next option. Whatever follows the
        // name is its value, even if it begins with a dash.
        const char* value = args[++i].c_str();
        if (arg == "--out") {
            o.outDir = value;
        } else if (arg == "--size") {
            int w = 0, h = 0;
            char tail = 0;
            // The extra %c is there to catch trailing text: "640x480" converts two fields and
            // passes, "640x480p" converts three and is refused.
            if (std::sscanf(value, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > kMaxSide ||
                h > kMaxSide) {
                error = std::string("--size wants WxH, each 1 to ") + std::to_string(kMaxSide) + ": " +
                        QuoteArgument(value);
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (arg == "--frames") {
            // A count of 0 is allowed here: the scene and surface are still made, but no frame is
            // drawn. Only together with --video is it refused, after the loop.
            if (!ParseInt(value, o.frames) || o.frames < 0) {
                error = std::string("--frames wants a count of 0 or more: ") + QuoteArgument(value);
                return false;
            }
        } else if (arg == "--start") {
            if (!ParseDouble(value, o.start)) {
                error = std::string("--start wants a scene time: ") + QuoteArgument(value);
                return false;
            }
        } else if (arg == "--depth") {
            if (!ParseInt(value, o.depth) || (o.depth != 8 && o.depth != 32)) {
                error = std::string("--depth wants 8 or 32: ") + QuoteArgument(value);
                return false;
            }
        } else if (arg == "--transparency") {
            if (!ParseInt(value, o.transparency) || (o.transparency != 0 && o.transparency != 1)) {
                error = std::string("--transparency wants 0 or 1: ") + QuoteArgument(value);
                return false;
            }
        } else if (arg == "--threads") {
            if (!ParseInt(value, o.threads) || o.threads < 0) {
                error = std::string("--threads wants 0 (automatic) or a count: ") + QuoteArgument(value);
                return false;
            }
        } else if (arg == "--ini") {
            o.ini = value;
        } else if (arg == "--scene") {
            if (std::strcmp(value, "saver") != 0 && std::strcmp(value, "benchmark") != 0) {
                error = std::string("--scene wants saver or benchmark: ") + QuoteArgument(value);
                return false;
            }
            o.benchmarkScene = std::strcmp(value, "benchmark") == 0;
        } else if (arg == "--format") {
            if (std::strcmp(value, "bmp") != 0 && std::strcmp(value, "png") != 0) {
                error = std::string("--format wants bmp or png: ") + QuoteArgument(value);
                return false;
            }
            o.png = std::strcmp(value, "png") == 0;
        } else if (arg == "--video") {
            if (!*value) {
                error = "--video wants a file name";
                return false;
            }
            o.video = value;
        } else if (arg == "--fps") {
            double fps = 0;
            // Thousandths are plenty: 66.67 and 29.97 are what people type.
            if (!ParseDouble(value, fps) || fps < 0.001 || fps > 1000) {
                error = std::string("--fps wants frames per second, above 0 and up to 1000: ") +
                        QuoteArgument(value);
                return false;
            }
            // The rate is kept as a reduced fraction: 29.97 becomes 29970/1000, and dividing by
            // the common divisor 10 gives 2997/100; 25 becomes 25/1. The lower limit of 0.001
            // keeps the numerator at 1 or more.
            o.rateNum = static_cast<int>(std::lround(fps * 1000));
            o.rateDen = 1000;
            const int g = std::gcd(o.rateNum, o.rateDen);
            o.rateNum /= g;
            o.rateDen /= g;
        } else if (arg == "--crf") {
            if (!ParseInt(value, o.crf) || o.crf < 0 || o.crf > 63) {
                error = std::string("--crf wants 0 to 63 (the codec's own scale, lower is better): ") +
                        QuoteArgument(value);
                return false;
            }
        } else if (arg == "--quality") {
            if (!ParseInt(value, o.quality) || o.quality < 1 || o.quality > 100) {
                error = std::string("--quality wants 1 to 100 (100 best): ") + QuoteArgument(value);
                return false;
            }
        }
    }
    // Checked after the loop because --frames and --video may come in either order.
    if (!o.video.empty() && o.frames == 0) {
        error = "--video wants --frames 1 or more: a file without a frame plays nowhere";
        return false;
    }
    return true;
}

// To be called before RunFrames, which loads its settings from the profile and overrides put in
// place here. Without --ini the default profile path is used.
bool PrepareRenderer(const RenderOptions& options, std::string& error) {
    // A profile named on the command line that is there but is not read
    // would silently give the defaults.
    bool readable = true;
    // Both signs are needed to give up: the read failed and the flag was cleared. A read that
    // fails with the flag still true goes on to the start-up below.
    if (!options.ini.empty() && !ReadProfileFile(options.ini, &readable) && !readable) {
        error = "the profile " + options.ini +
                " is not read: no regular file of at most 1 MB, or in a folder others may write to";
        return false;
    }
    // The hack options stand in for their keys from the first read on (the
    // video switch among them).
    SetProfileOverrides(options.overrides);
    switch (StartPlainLayers(options.ini.empty() ? DefaultProfilePath("pavocube") : options.ini)) {
    case StartupResult::Ready:
        return true;
    case StartupResult::LogoDamaged:
        error = "the built-in logo is damaged";
        return false;
    case StartupResult::NoMemory:
        error = "not enough memory for the render tables";
        return false;
    }
    return false;
}

// Builds the scene, surface and view once, then for each frame sets the clock, advances the scene,
// draws and hands the surface to the sink. Failures come back in result.error. An empty
// makeSurface gives a plain MemoryRegion, and an empty sink draws for the timings alone. The
// animation and its picture folder live only as long as this call.
RenderResult RunFrames(const RenderOptions& options, const SurfaceFactory& makeSurface,
                       const FrameSink& sink) {
    RenderResult result;
    const auto runStart = std::chrono::steady_clock::now();
    CubeProfile profile;
    profile.Load();
    CubeAnimation animation(&profile);
    animation.NoteSurfaceWidth(options.width); // a picture folder's pictures are kept for it
    // The benchmark scene follows the settings' one as in the dialog, which
    // has drawn the scene's random values first.
    if (!animation.BuildScene() && !options.benchmarkScene) {
        result.error = "the settings give an empty scene (Cube/Number and Box/Number)";
        return result;
    }
    if (options.benchmarkScene) animation.StartBenchmarkScene();
    // The benchmark window always draws opaque, whatever the setting.
    const int transparency = options.transparency >= 0 ? options.transparency
                             : options.benchmarkScene  ? 0
                                                       : animation.GetTransparency();
    std::unique_ptr<MemoryRegion> surface = makeSurface
                                                ? makeSurface(transparency, options.depth)
                                                : std::make_unique<MemoryRegion>(transparency, options.depth);
    const Rect rect{0, 0, options.width, options.height};
    // Covers both a factory that returned nothing and a surface that could not get its pixels.
    if (!surface || !surface->Create(nullptr, rect)) {
        result.error = "not enough memory for a " + std::to_string(options.width) + "x" +
                       std::to_string(options.height) + " surface";
        return result;
    }
    std::unique_ptr<CCAnimationView> view(animation.CreateView(rect));
    // A negative count leaves the renderer's own thread setting alone; 0 is passed on, as the
    // option's automatic choice.
    if (options.threads >= 0) PlumeSetBandThreads(options.threads);
    // A face that has a name but no picture is one that could not be loaded. It is only noted for
    // the caller, and the run goes on.
    for (int k = 0; k < 6; ++k) {
        const CubeSettings& s = profile.settings;
        if (!s.imageName[k].empty() && !s.faceImage[k]) result.unreadable.push_back(s.imageName[k]);
    }

    // The clock starts at 0 with the first tick accepted at 15 ms, so frame i
    // shows start + 0.02 i whatever the machine's speed.
    animation.sceneTime = options.start;
    animation.lastTick = 0;
    std::vector<double> ms, cpu;
    ms.reserve(options.frames);
    cpu.reserve(options.frames);
    uint64_t presentedAfterFirst = 0;
    PictureFolder* folder = animation.pictureFolder.get();
    int drawn = 0;
    // drawn follows i only after a body has run to its end, so a stop noticed at the top of round
    // 5 leaves 5, for frames 0 to 4. A full run ends with drawn equal to options.frames.
    for (int i = 0; i < options.frames; ++i, drawn = i) {
        // Looked at only between frames, so a frame once begun is drawn and handed to the sink
        // whole. The signal handler in main does no more than set this value.
        if (options.stop && *options.stop) {
            result.stopped = true;
            break;
        }
        // The clock here is not the wall clock: each frame finds the folder's
        // next pictures ready, as a saver running in real time would.
        if (folder && !options.realClock) folder->WaitReady(10000);
        // Paced as the saver's windows are redrawn: one frame every 15 ms.
        if (options.realClock) std::this_thread::sleep_until(runStart + std::chrono::milliseconds(15 * i));
        // Without the real clock the time depends on the frame number alone: frame 4 is at 60 ms
        // on a fast or a slow machine, which makes runs repeatable. With it, the time is the
        // milliseconds since the run started.
        FrameClock = options.realClock
                         ? static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - runStart)
                                                     .count())
                         : 15u * static_cast<uint32_t>(i);
        // The scene moves on before it is drawn, and SetTimeAll gets the same clock value, so both
        // stand at the same moment within a frame.
        animation.Tick(FrameClock);
        SetTimeAll(FrameClock);
        // Each frame shows the video frames due at its tick, however long
        // they take to decode (the program itself shows what is ready).
        if (!options.realClock) WaitForVideoFrames();
        surface->ResetPresentCount();
        // The measured stretch is BeginDraw to EndDraw. The waits and the tick come before it and
        // the sink after it, so decoding waits and file writing do not count as drawing time. The
        // processor clock is read just outside the wall clock's readings.
        const double c0 = ProcessCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        surface->BeginDraw();
        animation.Render(surface.get(), view.get());
        surface->EndDraw();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cpu.push_back(ProcessCpuMs() - c0);
        result.bands = PlumeLastBatchBands();
        // Counted from the entry to this function, so it includes loading the profile, building
        // the scene and making the surface, besides drawing the frame.
        if (i == 0) result.msToFirstFrame = std::chrono::duration<double, std::milli>(t1 - runStart).count();
        // The first frame is left out of the sum so that the average describes the running scene,
        // unless it is the only one asked for. With 10 frames the sum covers 9 and is divided by 9
        // below.
        if (i > 0 || options.frames == 1) presentedAfterFirst += surface->presentedPixels;
        // A sink that fails ends the run at once. It has put its reason in result.error, and the
        // frame count, folder status and timings below are not filled in.
        if (sink && !sink(i, *surface, result.error)) return result;
    }
    result.frames = drawn;
    // Read after the loop so that the counts cover the whole run. Pictures the folder failed on
    // are added behind the face pictures noted earlier, so the caller reports both from one list.
    if (folder) {
        const PictureFolder::Status status = folder->GetStatus();
        result.folderFiles = status.files;
        result.folderOpened = status.opened;
        result.folderShown = status.handedOut;
        result.unreadable.insert(result.unreadable.end(), status.failed.begin(), status.failed.end());
        result.unreadableFolders = status.failedFolders;
    }
    // Empty when no frames were asked for or the stop came before the first one. The timings then
    // keep their initial values, and Median is not called on an empty list.
    if (!ms.empty()) {
        const size_t n = ms.size();
        result.msMedian = Median(ms);
        result.msMin = *std::min_element(ms.begin(), ms.end());
        result.msMax = *std::max_element(ms.begin(), ms.end());
        result.cpuMsMedian = Median(cpu);
        result.frameMs = ms;
        result.presentedPerFrame =
            static_cast<double>(presentedAfterFirst) / static_cast<double>(n > 1 ? n - 1 : 1);
    }
    return result;
}

// One line of key=value pairs without a line ending, which main adds. The frame count is the
// number drawn, which can be lower than the number asked for.
std::string FormatRenderResult(const RenderOptions& o, const RenderResult& r) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "frames=%d size=%dx%d depth=%d ms_per_frame_median=%.3f ms_per_frame_min=%.3f "
                  "presented_pixels_per_frame=%.0f",
                  r.frames, o.width, o.height, o.depth, r.msMedian, r.msMin, r.presentedPerFrame);
    return line;
}

// The pixels go out in one piece, in the order they have in memory, with a copy of the surface's
// own header to describe them. No row is flipped, unlike in the PNG writer.
bool WriteSurfaceBmp(const MemoryRegion& surface, const std::string& path) {
    const BITMAPINFOHEADER* src = surface.header;
    BITMAPINFOHEADER h = *src;
    // Only the 8-bit surface has a colour table in the file, always with the full 256 entries; at
    // 32 bits there is none, and the loop below does not run.
    const uint32_t colours = h.biBitCount <= 8 ? 256 : 0;
    h.biClrUsed = h.biClrImportant = colours;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3780;
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;
    // The pixels start after both headers and the table: 14 + 40 + 4 * 256 = 1078 bytes at 8 bits,
    // 54 at 32 bits. Readers find the pixels by this offset, so it has to match what is written
    // below.
    f.bfOffBits = static_cast<uint32_t>(sizeof f + sizeof h + 4 * colours);
    f.bfSize = f.bfOffBits + h.biSizeImage;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&f), sizeof f);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    // The surface's table is in index form; the file gets the colours it shows.
    for (uint32_t i = 0; i < colours; ++i) {
        // The palette entry is red first, while the file's table wants blue, green, red and a zero
        // byte.
        const PALETTEENTRY& e = SharedPalette.palPalEntry[i];
        const RGBQUAD q{e.peBlue, e.peGreen, e.peRed, 0};
        out.write(reinterpret_cast<const char*>(&q), sizeof q);
    }
    out.write(static_cast<const char*>(surface.bits), h.biSizeImage);
    // A failed stream stays failed, so this one test covers the opening and each write before it.
    // The flush comes first because a full disk may only show once the buffered bytes are written.
    return static_cast<bool>(out.flush());
}
