// The renderer's colour fills beside Qt's raster engine and memset: convex
// quads of 16 to 1024 pixels across at several angles, and a full-screen
// rectangle, on 8-bit and 32-bit targets of 1920 x 1080. After the runs a
// table gives ours, theirs and the ratio for every pair.
#include "render/plume.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Width = 1920, Height = 1080;
constexpr uint32_t Colour = 0x3080E0;     // red 0xE0, green 0x80, blue 0x30
constexpr uint32_t Transparency = 0x4004; // the program's see-through boxes: blend, amount 64

enum Mode { Aliased, Antialiased, BlendAntialiased };
const char* const ModeNames[] = {"aliased", "aa", "blend-aa"};

struct Target {
    std::vector<uint8_t> bits;
    BITMAPINFOHEADER header{};
    explicit Target(int bitCount) {
        header.biSize = sizeof header;
        header.biWidth = Width;
        header.biHeight = Height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<uint16_t>(bitCount);
        bits.assign(static_cast<size_t>(Width) * Height * (bitCount / 8), 0);
    }
};

Target& TargetOf(int bitCount) {
    static Target eight(8), deep(32);
    return bitCount == 8 ? eight : deep;
}

void SelectForMode(int bitCount, Mode mode) {
    static const bool ready = [] {
        PlumeSetMemoryHandlers([](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
        PlumeSetPalette(PlumeGetDefaultPalette(0));
        return true;
    }();
    (void)ready;
    Target& t = TargetOf(bitCount);
    PlumeSelectTarget(&t.header, t.bits.data(), 2);
    PlumeSetAntialias(mode != Aliased);
    // The surfaces' transform: origin at the centre, one user unit a pixel.
    PlumeMatrix m = {
        0x4000, 0, 0, 0x4000, static_cast<int64_t>(Width) << 29, static_cast<int64_t>(Height) << 29};
    PlumeSetMatrix(&m);
    if (mode == BlendAntialiased)
        PlumeSetTransparentColour(Colour, Transparency);
    else
        PlumeSetColour(Colour);
}

// A square `size` pixels across, rotated by `degrees` about the centre (a
// little off the pixel grid so no edge sits exactly on a boundary).
std::vector<QPointF> Quad(int size, int degrees) {
    const double a = degrees * M_PI / 180, h = size / 2.0;
    const double c = std::cos(a) * h, s = std::sin(a) * h;
    const double cx = 0.37, cy = 0.21;
    return {{cx - c + s, cy - s - c},
            {cx + c + s, cy + s - c},
            {cx + c - s, cy + s + c},
            {cx - c - s, cy - s + c}};
}

void PlumeQuad(benchmark::State& state, int bitCount, Mode mode) {
    const int size = static_cast<int>(state.range(0)), degrees = static_cast<int>(state.range(1));
    SelectForMode(bitCount, mode);
    PlumePoint pts[4];
    const std::vector<QPointF> q = Quad(size, degrees);
    for (int i = 0; i < 4; ++i)
        pts[i] = {static_cast<int32_t>(q[i].x() * 65536), static_cast<int32_t>(q[i].y() * 65536)};
    const uint8_t verbs[4] = {PlumeMoveTo, PlumeLineTo, PlumeLineTo, PlumeLineTo};
    for (auto _ : state) {
        PlumeFillPath(pts, verbs, 4, 0);
        benchmark::ClobberMemory();
    }
}

QImage& QtImageOf(int bitCount) {
    static QImage eight(Width, Height, QImage::Format_Grayscale8), deep(Width, Height, QImage::Format_RGB32);
    return bitCount == 8 ? eight : deep;
}

QColor QtColour(Mode mode) {
    // Blend amount 64 keeps 191/255 of the colour: alpha 191 over the target.
    return QColor(0xE0, 0x80, 0x30, mode == BlendAntialiased ? 191 : 255);
}

void QtQuad(benchmark::State& state, int bitCount, Mode mode) {
    const int size = static_cast<int>(state.range(0)), degrees = static_cast<int>(state.range(1));
    QImage& image = QtImageOf(bitCount);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QtColour(mode));
    p.translate(Width / 2.0, Height / 2.0);
    const std::vector<QPointF> q = Quad(size, degrees);
    for (auto _ : state) {
        p.drawConvexPolygon(q.data(), 4);
        benchmark::ClobberMemory();
    }
}

void PlumeFullScreen(benchmark::State& state, int bitCount) {
    SelectForMode(bitCount, Aliased);
    const PlumePoint corners[2] = {{-0x10000000, -0x10000000}, {0x10000000, 0x10000000}};
    for (auto _ : state) {
        PlumeFillRect(corners);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Width} * Height * (bitCount / 8));
}

void MemsetFullScreen(benchmark::State& state, int bitCount) {
    Target& t = TargetOf(bitCount);
    for (auto _ : state) {
        std::memset(t.bits.data(), 0x5A, t.bits.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.bits.size()));
}

void QtFullScreen(benchmark::State& state, int bitCount) {
    QImage& image = QtImageOf(bitCount);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (auto _ : state) {
        p.fillRect(QRect(0, 0, Width, Height), QtColour(Aliased));
        benchmark::ClobberMemory();
    }
}

// The fastest repetition: on a shared machine the slower ones measure the
// neighbours as much as the code.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Each case of ours runs right beside the same case of Qt's, so that the
// two see the same load on a shared machine.
const bool Registered = [] {
    for (int bitCount : {8, 32})
        for (Mode mode : {Aliased, Antialiased, BlendAntialiased}) {
            if (mode == BlendAntialiased && bitCount != 32) continue;
            const std::string key = std::to_string(bitCount) + "bit/" + ModeNames[mode];
            for (int size : {16, 64, 256, 1024})
                for (int degrees : {0, 10, 30, 45}) {
                    benchmark::RegisterBenchmark(("plume/" + key).c_str(), PlumeQuad, bitCount, mode)
                        ->Args({size, degrees})
                        ->ArgNames({"size", "angle"})
                        ->ComputeStatistics("min", Fastest);
                    benchmark::RegisterBenchmark(("qt/" + key).c_str(), QtQuad, bitCount, mode)
                        ->Args({size, degrees})
                        ->ArgNames({"size", "angle"})
                        ->ComputeStatistics("min", Fastest);
                }
        }
    for (int bitCount : {8, 32}) {
        const std::string key = std::to_string(bitCount) + "bit/fullscreen";
        benchmark::RegisterBenchmark(("plume/" + key).c_str(), PlumeFullScreen, bitCount)
            ->ComputeStatistics("min", Fastest);
        benchmark::RegisterBenchmark(("memset/" + key).c_str(), MemsetFullScreen, bitCount)
            ->ComputeStatistics("min", Fastest);
        benchmark::RegisterBenchmark(("qt/" + key).c_str(), QtFullScreen, bitCount)
            ->ComputeStatistics("min", Fastest);
    }
    return true;
}();

// Keeps every run's time per iteration so that the pairs can be set side by side.
class PairReporter : public benchmark::ConsoleReporter {
  public:
    // Colour only on a terminal, so that saved output stays readable.
    PairReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the fastest repetition stands for the
        // case: the machine is shared and single runs wander.
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !times.count(r.run_name.str()))
                times[r.run_name.str()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                times[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }
    void PrintPairs() const {
        std::printf("\n%-44s %12s %12s %8s\n", "case (times in ns)", "plume", "other", "ratio");
        for (const auto& [name, ours] : times) {
            if (name.rfind("plume/", 0) != 0) continue;
            const std::string rest = name.substr(6);
            for (const char* other : {"qt/", "memset/"}) {
                auto it = times.find(other + rest);
                if (it == times.end()) continue;
                std::printf("%-44s %12.0f %12.0f %8.2f  vs %s\n", rest.c_str(), ours, it->second,
                            ours / it->second, other);
            }
        }
    }

  private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs();
    benchmark::Shutdown();
    return 0;
}
