// libFuzzer target: random images (every source format, 1 to 300 texels a
// side, each in a block of exactly its size), colour and channel tables,
// modes, transparency words, offsets and corner sets (degenerate, collinear,
// self-crossing, near the vanishing line, huge) through both bitmap-fill
// operations, then filled into a guarded target of any depth. Under
// AddressSanitizer any read outside the image or its tables and any write
// outside the target stops the run.
#include "render/bitmapfill.h"
#include "render/context.h"
#include "render/plume.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t Guard = 64;
constexpr uint8_t GuardByte = 0xA5;

void* Allocate(uint32_t size) {
    return std::malloc(size);
}
void Release(void* p) {
    std::free(p);
}

struct Format {
    uint16_t bitCount, planes;
};
constexpr Format Formats[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {24, 1}, {32, 1}, {32, 4}};

// A point in user units: mostly near the target, sometimes anywhere at all.
PlumePoint NearPoint(FuzzedDataProvider& in, int w, int h) {
    if (in.ConsumeIntegralInRange(0, 15) == 0)
        return {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()};
    return {in.ConsumeIntegralInRange<int32_t>(-2 * w, 3 * w) * 0x4000 + in.ConsumeIntegral<uint16_t>() / 4,
            in.ConsumeIntegralInRange<int32_t>(-2 * h, 3 * h) * 0x4000 + in.ConsumeIntegral<uint16_t>() / 4};
}

void Corners(FuzzedDataProvider& in, int w, int h, PlumePoint c[4]) {
    for (int i = 0; i < 4; ++i)
        c[i] = NearPoint(in, w, h);
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: // one point
        c[1] = c[2] = c[3] = c[0];
        break;
    case 1: { // collinear
        const int64_t dx = int64_t(c[1].x) - c[0].x, dy = int64_t(c[1].y) - c[0].y;
        for (int i = 2; i < 4; ++i) {
            const int k = in.ConsumeIntegralInRange(-3, 3);
            c[i] = {static_cast<int32_t>(c[0].x + k * dx / 2), static_cast<int32_t>(c[0].y + k * dy / 2)};
        }
        break;
    }
    case 2: // self-crossing: two corners exchanged
        std::swap(c[1], c[2]);
        break;
    case 3: { // a parallelogram, then nudged by a hair toward a far vanishing line
        c[2] = {static_cast<int32_t>(int64_t(c[1].x) + c[3].x - c[0].x + in.ConsumeIntegralInRange(-64, 64)),
                static_cast<int32_t>(int64_t(c[1].y) + c[3].y - c[0].y + in.ConsumeIntegralInRange(-64, 64))};
        break;
    }
    case 4: // the vanishing line through the target: one edge nearly doubled back
        c[2] = {static_cast<int32_t>(c[3].x + (int64_t(c[3].x) - c[0].x) / 64),
                static_cast<int32_t>(c[3].y + int64_t(in.ConsumeIntegralInRange(-0x40000, 0x40000)))};
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        PlumeSetMemoryHandlers(&Allocate, &Release);
        PlumeSetPalette(PlumeGetDefaultPalette(0));
        return true;
    }();
    (void)once;
    FuzzedDataProvider in(data, size);

    // Target with guard bytes on both sides.
    static constexpr int Depths[] = {1, 4, 8, 16, 32};
    const int depth = Depths[in.ConsumeIntegralInRange(0, 4)];
    const int tw = in.ConsumeIntegralInRange(1, 200), th = in.ConsumeIntegralInRange(1, 120);
    const size_t tstride = (static_cast<size_t>(tw) * depth + 31) / 32 * 4;
    std::vector<uint8_t> target(tstride * th + 2 * Guard, GuardByte);
    BITMAPINFOHEADER th_{};
    th_.biSize = sizeof th_;
    th_.biWidth = tw;
    th_.biHeight = th;
    th_.biPlanes = 1;
    th_.biBitCount = static_cast<uint16_t>(depth);
    PlumeSelectTarget(&th_, target.data() + Guard, in.ConsumeIntegralInRange(0, 5));
    PlumeSetAntialias(in.ConsumeBool());
    PlumeMatrix m{0x4000, 0, 0, 0x4000, 0, 0};
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
        m.a = in.ConsumeIntegralInRange(-0x10000, 0x10000);
        m.b = in.ConsumeIntegralInRange(-0x10000, 0x10000);
        m.c = in.ConsumeIntegralInRange(-0x10000, 0x10000);
        m.d = in.ConsumeIntegralInRange(-0x10000, 0x10000);
        m.e = in.ConsumeIntegral<int32_t>() * int64_t(1024);
        m.f = in.ConsumeIntegral<int32_t>() * int64_t(1024);
    }
    PlumeSetMatrix(&m);

    // The image in a block of exactly its size.
    const Format f = Formats[in.ConsumeIntegralInRange(0, 6)];
    const int W = in.ConsumeIntegralInRange(1, 300), H = in.ConsumeIntegralInRange(1, 300);
    const size_t stride = (static_cast<size_t>(W) * f.bitCount + 31) / 32 * 4;
    std::unique_ptr<uint8_t[]> bits(new uint8_t[stride * H]);
    const std::vector<uint8_t> pattern = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(1, 64));
    for (size_t i = 0; i < stride * H; ++i)
        bits[i] = pattern.empty() ? uint8_t(i * 37) : pattern[i % pattern.size()];
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = W;
    ih.biHeight = H;
    ih.biPlanes = f.planes;
    ih.biBitCount = f.bitCount;
    std::unique_ptr<RGBQUAD[]> table;
    if (f.bitCount <= 8) {
        const size_t n = size_t{1} << f.bitCount;
        table.reset(new RGBQUAD[n]);
        for (size_t i = 0; i < n; ++i)
            table[i] = {uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7),
                        uint8_t(in.ConsumeIntegral<uint8_t>())};
    }
    std::unique_ptr<uint8_t[]> channels[4];
    for (auto& t : channels)
        if (in.ConsumeBool()) {
            t.reset(new uint8_t[256]);
            for (int i = 0; i < 256; ++i)
                t[i] = static_cast<uint8_t>(i * (1 + in.ConsumeIntegralInRange(0, 3)) / 2);
        }

    const uint32_t flags = in.ConsumeIntegralInRange<uint32_t>(0, 6) |
                           in.ConsumeIntegralInRange<uint32_t>(0, 13) << 8 |
                           uint32_t(in.ConsumeIntegral<uint8_t>()) << 16;
    const int32_t offset =
        in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange(-400, 400);
    const uint32_t tint = in.ConsumeIntegral<uint32_t>();
    PlumePoint c[4];
    Corners(in, tw, th, c);
    int rc;
    if (in.ConsumeBool())
        rc = PlumeSetPerspectiveBitmapFill(&ih, bits.get(), flags, c[0], c[1], c[2], c[3], tint, table.get(),
                                           channels[0].get(), channels[1].get(), channels[2].get(),
                                           channels[3].get(), offset);
    else
        rc =
            PlumeSetBitmapFill(&ih, bits.get(), flags, c[0], c[1], c[3], tint, table.get(), channels[0].get(),
                               channels[1].get(), channels[2].get(), channels[3].get(), offset);

    // Sometimes the mask stage, with its own image and anchors.
    std::unique_ptr<uint8_t[]> maskBits;
    if (rc == 0 && in.ConsumeIntegralInRange(0, 3) == 0) {
        const int mw = in.ConsumeIntegralInRange(1, 64), mh = in.ConsumeIntegralInRange(1, 64);
        const size_t mstride = (static_cast<size_t>(mw) + 3) / 4 * 4;
        maskBits.reset(new uint8_t[mstride * mh]);
        std::memset(maskBits.get(), 0x80, mstride * mh);
        BITMAPINFOHEADER mhdr = ih;
        mhdr.biWidth = mw, mhdr.biHeight = mh, mhdr.biPlanes = 1, mhdr.biBitCount = 8;
        PlumeSetBitmapMask(&mhdr, maskBits.get(), NearPoint(in, tw, th), NearPoint(in, tw, th),
                           NearPoint(in, tw, th));
    }

    // Fill the corners' own quadrilateral, or another one, or a rectangle.
    PlumePoint path[4] = {c[0], c[1], c[2], c[3]};
    if (in.ConsumeBool()) Corners(in, tw, th, path);
    static const uint8_t verbs[4] = {PlumeMoveTo, PlumeLineTo, PlumeLineTo, PlumeLineTo};
    if (in.ConsumeIntegralInRange(0, 4) == 0) {
        const PlumePoint corners[2] = {path[0], path[2]};
        PlumeFillRect(corners);
    } else {
        PlumeFillPath(path, verbs, 4, in.ConsumeIntegralInRange(0, 1));
    }

    for (size_t i = 0; i < Guard; ++i)
        if (target[i] != GuardByte || target[target.size() - 1 - i] != GuardByte) std::abort();
    return 0;
}
