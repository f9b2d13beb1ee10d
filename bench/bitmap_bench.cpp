// Bitmap fills beside Qt's raster engine: a 197 x 197 4-bit picture, a
// 640 x 480 24-bit and a 512 x 512 32-bit one mapped onto perspective and
// affine quads 64, 256 and 1024 pixels across, anti-aliased, on 8- and 32-bit
// targets at brightness 1 and 0.5; Qt draws the same quads with drawImage
// under the projective QTransform of the image rectangle onto the quad
// (antialiasing on, nearest sampling) into an RGB32 image. Joins pavo-bench,
// whose table pairs "plume/..." with "qt/..." by name.
#include "render/plume.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Empty border on each side of the quad: a quad of 1024 gets a target of 1056 and spans 16 to
// 1040.
constexpr int Margin = 16;

// One test image held twice, as packed rows for the renderer and as a QImage. The colour tables
// are filled only for 4 bits; PlumeBitmap takes an empty table to mean direct colour.
struct Picture {
    const char* name;
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> bits;
    std::vector<RGBQUAD> colours, halfColours;
    QImage qt; // the same pixels in Qt's fastest source format

    Picture(const char* n, int w, int h, int bitCount) : name(n), qt(w, h, QImage::Format_RGB32) {
        header.biSize = sizeof header;
        header.biWidth = w;
        header.biHeight = h;
        header.biPlanes = 1;
        header.biBitCount = static_cast<uint16_t>(bitCount);
        // Rows are padded to whole 32-bit words: 197 pixels of 4 bits are 788 bits, hence 25 words
        // or 100 bytes.
        const int stride = (w * bitCount + 31) / 32 * 4;
        bits.resize(static_cast<size_t>(stride) * h);
        if (bitCount == 4) {
            for (int i = 0; i < 16; ++i) {
                colours.push_back({uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 71) & 255), 0});
                // The reference stays valid because the next push goes into the other vector.
                const RGBQUAD& c = colours.back();
                halfColours.push_back(
                    {uint8_t(c.rgbBlue / 2), uint8_t(c.rgbGreen / 2), uint8_t(c.rgbRed / 2), 0});
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Squares of 12 pixels alternate between a ramp and an xor pattern: (12, 0) gives
                // 36 from the ramp, (13, 13) gives 0 from the xor.
                const int v = (x / 12 + y / 12) % 2 ? (x * 3 + y) & 255 : (x ^ y) & 255;
                uint8_t* row = bits.data() + static_cast<size_t>(stride) * y;
                uint32_t rgb;
                if (bitCount == 4) {
                    const int n = v & 15;
                    // Two pixels share a byte, the even x in the high half. Each write keeps the
                    // other half, so the order of x does not matter.
                    row[x / 2] =
                        static_cast<uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | n : (row[x / 2] & 0x0F) | n << 4);
                    rgb = colours[n].rgbRed << 16 | colours[n].rgbGreen << 8 | colours[n].rgbBlue;
                } else {
                    const int bytes = bitCount / 8;
                    // Bytes go blue, green, red; with 32 bits the fourth stays zero from the
                    // resize. The value for Qt below must be built from the same three channels.
                    row[bytes * x] = static_cast<uint8_t>(v),
                                row[bytes * x + 1] = static_cast<uint8_t>(255 - v);
                    row[bytes * x + 2] = static_cast<uint8_t>(x);
                    rgb = uint32_t(x & 255) << 16 | uint32_t(255 - v) << 8 | uint32_t(v);
                }
                qt.setPixel(x, y, 0xFF000000u | rgb);
            }
    }
};

// The first call builds all three pictures. Registration already makes it for the names, so no
// timed loop pays for it. The index must be 0 to 2.
Picture& PictureOf(int i) {
    static Picture pictures[3] = {
        {"4bit-197", 197, 197, 4}, {"24bit-640x480", 640, 480, 24}, {"32bit-512", 512, 512, 32}};
    return pictures[i];
}

// The same four corners for both engines, in 16.16 fixed point and in doubles, running round the
// quad from the image's (0, 0) corner.
struct Quad {
    PlumePoint p[4];
    QPolygonF polygon;
};

// A face seen obliquely, or the same face as a parallelogram.
Quad QuadOf(bool perspective, int s) {
    const double m = Margin;
    double c[4][2] = {{m + 0.08 * s, m}, {m + s, m + 0.12 * s}, {m + 0.85 * s, m + s}, {m, m + 0.9 * s}};
    if (!perspective) {
        c[0][0] = m + 0.1 * s, c[0][1] = m, c[1][0] = m + s, c[1][1] = m + 0.2 * s, c[3][0] = m,
        c[3][1] = m + 0.8 * s;
        // The third corner follows from the other three, as the affine fill is given only those.
        // For s = 256 they are (41.6, 16), (272, 67.2) and (16, 220.8), which makes it (246.4,
        // 272).
        c[2][0] = c[1][0] + c[3][0] - c[0][0], c[2][1] = c[1][1] + c[3][1] - c[0][1];
    }
    Quad q;
    for (int i = 0; i < 4; ++i) {
        // 65536 units a pixel, fraction truncated: 41.6 becomes 2726297. The largest coordinate,
        // 1040, fits easily in 32 bits.
        q.p[i] = {static_cast<int32_t>(c[i][0] * 65536), static_cast<int32_t>(c[i][1] * 65536)};
        q.polygon << QPointF(c[i][0], c[i][1]);
    }
    return q;
}

struct Target {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> bits;
    Target(int bitCount, int size) {
        header.biSize = sizeof header;
        header.biWidth = header.biHeight = size;
        header.biPlanes = 1;
        header.biBitCount = static_cast<uint16_t>(bitCount);
        // No row padding is added: the sizes in use, 96, 288 and 1056, are multiples of four, so
        // even 8-bit rows end on a 32-bit boundary. Another size must keep to that.
        bits.assign(static_cast<size_t>(size) * size * (bitCount / 8), 0);
    }
};

// Times setting the bitmap fill together with filling the path; target, matrix and tables are
// prepared before the loop.
void PlumeBitmap(benchmark::State& state, bool perspective, int picture, int bitCount, bool half) {
    // The library calls this function several times per case, so the process-wide setup sits in a
    // static that runs once.
    static const bool ready = [] {
        PlumeSetMemoryHandlers([](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
        PlumeSetPalette(PlumeGetDefaultPalette(0));
        return true;
    }();
    (void)ready;
    const int size = static_cast<int>(state.range(0));
    Target target(bitCount, size + 2 * Margin);
    PlumeSelectTarget(&target.header, target.bits.data(), 2);
    PlumeSetAntialias(1);
    // Scale one and no offset, so the quad's coordinates are target pixels directly.
    const PlumeMatrix unit{0x4000, 0, 0, 0x4000, 0, 0};
    PlumeSetMatrix(&unit);
    Picture& pic = PictureOf(picture);
    const Quad q = QuadOf(perspective, size);
    // Brightness as the surfaces give it: a scaled colour table, or the
    // brightness table row as channel tables R, G and B.
    uint8_t row[256];
    for (int i = 0; i < 256; ++i)
        row[i] = static_cast<uint8_t>(half ? i / 2 : i);
    // Brightness reaches the renderer by one route only: a colour table for the 4-bit picture,
    // channel tables for the others, with null for the route not taken.
    const bool palettised = !pic.colours.empty();
    const RGBQUAD* colours = palettised ? (half ? pic.halfColours.data() : pic.colours.data()) : nullptr;
    const uint8_t* table = palettised ? nullptr : row;
    // Repeats the level in all three channels, 0x7F7F7F or 0xFFFFFF, matching the last entry of
    // the row above (255 / 2 = 127).
    const uint32_t tint = (half ? 127u : 255u) * 0x010101u;
    static const uint8_t verbs[4] = {PlumeMoveTo, PlumeLineTo, PlumeLineTo, PlumeLineTo};
    for (auto _ : state) {
        // The perspective fill needs all four corners; the affine one leaves out p[2], which the
        // parallelogram implies.
        if (perspective)
            PlumeSetPerspectiveBitmapFill(&pic.header, pic.bits.data(), 0, q.p[0], q.p[1], q.p[2], q.p[3],
                                          tint, colours, table, table, table, nullptr, 0);
        else
            PlumeSetBitmapFill(&pic.header, pic.bits.data(), 0, q.p[0], q.p[1], q.p[3], tint, colours, table,
                               table, table, nullptr, 0);
        PlumeFillPath(q.p, verbs, 4, 0);
        benchmark::DoNotOptimize(target.bits.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Only drawImage is timed here, since the transform is solved and set once before the loop.
void QtBitmap(benchmark::State& state, bool perspective, int picture) {
    const int size = static_cast<int>(state.range(0));
    QImage target(size + 2 * Margin, size + 2 * Margin, QImage::Format_RGB32);
    target.fill(0);
    Picture& pic = PictureOf(picture);
    const Quad q = QuadOf(perspective, size);
    const double w = pic.qt.width(), h = pic.qt.height();
    QPolygonF corners;
    // Must list the corners in the order QuadOf does, or the picture would be turned or mirrored
    // on the quad.
    corners << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h);
    QTransform t;
    // Fails when no projective mapping exists; the case is then reported as an error and must
    // return before the timing loop.
    if (!QTransform::quadToQuad(corners, q.polygon, t)) {
        state.SkipWithError("no projective transform for the quad");
        return;
    }
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setTransform(t);
    for (auto _ : state) {
        painter.drawImage(QPointF(0, 0), pic.qt);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

// Initialising this constant registers the cases as a side effect, before main runs them. The 24
// combinations give 24 pairs, each at three sizes.
const bool Registered = [] {
    for (bool perspective : {true, false})
        for (int picture = 0; picture < 3; ++picture)
            for (int bitCount : {32, 8})
                for (bool half : {false, true}) {
                    // Both engines share this key, for example "bitmap/persp/4bit-197/32bit/b1",
                    // so the names differ only in the prefix the table pairs them by.
                    const std::string key = std::string("bitmap/") + (perspective ? "persp/" : "affine/") +
                                            PictureOf(picture).name + "/" + std::to_string(bitCount) +
                                            "bit/" + (half ? "b0.5" : "b1");
                    benchmark::RegisterBenchmark(("plume/" + key).c_str(), PlumeBitmap, perspective, picture,
                                                 bitCount, half)
                        ->Arg(64)
                        ->Arg(256)
                        ->Arg(1024);
                    // Qt has no brightness or 8-bit target: the same quad into RGB32.
                    benchmark::RegisterBenchmark(("qt/" + key).c_str(), QtBitmap, perspective, picture)
                        ->Arg(64)
                        ->Arg(256)
                        ->Arg(1024);
                }
    return true;
}();

} // namespace
