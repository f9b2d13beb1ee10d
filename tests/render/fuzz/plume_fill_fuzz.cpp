// libFuzzer target: random targets (any depth, up to 16384 wide), clips,
// transforms, colours, memory handlers and paths thrown at PlumeFillPath and
// PlumeFillRect. Targets carry guard bytes; inputs are exactly as long as the
// count says, so AddressSanitizer catches any read past them.
#include "render/context.h"
#include "render/plume.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Turns the fuzzer's bytes into one target and a run of one to four operations on it, aborting
// when a result breaks the error convention or a guard byte changes. Choices are drawn in
// sequence: target, memory handlers, antialiasing, matrix, clip, then fills. Refused calls do not
// end the run, because later calls must also cope with the state they leave. Library state
// outlives one input, so target, handlers and matrix are set again each time, while the palette is
// set once for the process.
constexpr size_t Guard = 32;
constexpr uint8_t GuardByte = 0xC3;

// Number of coming allocations to refuse. It is a global because the handler receives nothing but
// a size.
int failAllocations = 0;
void* Allocate(uint32_t size) {
    // With 2 stored, the next two requests return null and the third reaches malloc; below zero
    // the test simply stays false.
    return failAllocations-- > 0 ? nullptr : std::malloc(size);
}
void Release(void* p) {
    std::free(p);
}

bool KnownCode(uint32_t error) {
    // The subtraction is unsigned, so an error below the base wraps to a huge number and ends in
    // the default case.
    const uint32_t code = error - PlumeErrorBase;
    // 1, 2, 8, 13 and anything above 16 count as unknown and abort the run, so a new error code
    // has to be added here as well.
    switch (code) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
        return true;
    default:
        return false;
    }
}

void CheckResult(int r) {
    // The error value is read only after a return of -1; any other nonzero return aborts at once.
    if (r != 0 && (r != -1 || !KnownCode(PlumeGetLastError()))) std::abort();
}

// Products in 64 bits, clamped to the coordinates' 32: wide targets would
// overflow them.
int32_t Clamped(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t Coordinate(FuzzedDataProvider& in, int32_t width, int32_t height) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeIntegral<int32_t>(); // anything at all
    case 1:
        // Coarse steps of 0x8000 make points share columns and rows exactly. At width 16384 the
        // top value is 65536 * 0x8000 = 2^31, one more than fits, hence the clamp.
        return Clamped(in.ConsumeIntegralInRange<int64_t>(-4 * int64_t{width}, 4 * int64_t{width}) * 0x8000);
    default: {
        const int64_t rows = (int64_t{height} + 2) * 0x10000;
        return Clamped(in.ConsumeIntegralInRange<int64_t>(-rows, rows));
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        PlumeSetPalette(PlumeGetDefaultPalette(0));
        return true;
    }();
    (void)once;
    FuzzedDataProvider in(data, size);

    // 8 and 32 appear twice and so come up more often; 24 is a depth that selection refuses.
    static constexpr uint16_t bitCounts[] = {1, 4, 8, 16, 32, 8, 32, 24};
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biBitCount = bitCounts[in.ConsumeIntegralInRange(0, 7)];
    h.biPlanes = in.ConsumeIntegralInRange(0, 15) == 0 ? 2 : 1;
    h.biWidth = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 16384) : in.ConsumeIntegralInRange(1, 70);
    // Caps the target at about 2^21 pixels to keep runs fast: width 16384 allows 128 rows, while
    // width 70 reaches the limit of 600.
    const int32_t maxHeight = std::max(1, std::min(600, (1 << 21) / h.biWidth));
    h.biHeight = in.ConsumeIntegralInRange(1, maxHeight);
    const size_t stride =
        ((static_cast<size_t>(h.biWidth) * (h.biBitCount ? h.biBitCount : 1) + 31) / 32) * 4;
    const size_t bytes = stride * static_cast<size_t>(h.biHeight);
    std::vector<uint8_t> storage(bytes + 2 * Guard, GuardByte);
    uint8_t* bits = storage.data() + Guard;
    // Only the pixels are cleared; the bytes before and after them keep the guard value.
    std::memset(bits, 0, bytes);
    // Null bits are accepted here and make the later fills fail, which CheckResult allows as long
    // as the code is known.
    CheckResult(PlumeSelectTarget(&h, in.ConsumeIntegralInRange(0, 31) == 0 ? nullptr : bits,
                                  in.ConsumeIntegralInRange(-1, 8)));

    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        PlumeSetMemoryHandlers(nullptr, nullptr);
        break;
    default:
        PlumeSetMemoryHandlers(Allocate, Release);
        // Set again whenever the handlers are installed, since the count left by an earlier input
        // would otherwise carry over. Seven inputs in eight refuse nothing.
        failAllocations = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(0, 3) : 0;
        break;
    }
    CheckResult(PlumeSetAntialias(in.ConsumeBool()));

    PlumeMatrix m;
    if (in.ConsumeBool()) {
        m = {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
             in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int64_t>(), in.ConsumeIntegral<int64_t>()};
    } else {
        // Near the surfaces' transform, so that fills land on the target.
        m = {0x4000 + in.ConsumeIntegralInRange(-0x8000, 0x8000),
             in.ConsumeIntegralInRange(-0x4000, 0x4000),
             in.ConsumeIntegralInRange(-0x4000, 0x4000),
             0x4000 + in.ConsumeIntegralInRange(-0x8000, 0x8000),
             (static_cast<int64_t>(h.biWidth) << 29),
             (static_cast<int64_t>(h.biHeight) << 29)};
    }
    CheckResult(PlumeSetMatrix(&m));
    if (in.ConsumeBool()) {
        PlumeRect clip = {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                          in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()};
        // Fully random corners rarely cut through the target; these stay within five pixels of it
        // and may still come in reversed order.
        if (in.ConsumeBool())
            clip = {
                in.ConsumeIntegralInRange(-5, h.biWidth + 5), in.ConsumeIntegralInRange(-5, h.biHeight + 5),
                in.ConsumeIntegralInRange(-5, h.biWidth + 5), in.ConsumeIntegralInRange(-5, h.biHeight + 5)};
        CheckResult(PlumeSetClipRect(&clip));
    }

    const int operations = in.ConsumeIntegralInRange(1, 4);
    // Once the bytes run out the provider returns only the lowest value of each range, so further
    // operations would add nothing new.
    for (int op = 0; op < operations && in.remaining_bytes() > 0; ++op) {
        const uint32_t colour = in.ConsumeIntegral<uint32_t>();
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            break; // keep the previous fill (none at first)
        case 1:
            CheckResult(PlumeSetColour(colour));
            break;
        default:
            CheckResult(PlumeSetTransparentColour(colour, in.ConsumeIntegral<uint16_t>()));
            break;
        }
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            const PlumePoint corners[2] = {
                {Coordinate(in, h.biWidth, h.biHeight), Coordinate(in, h.biWidth, h.biHeight)},
                {Coordinate(in, h.biWidth, h.biHeight), Coordinate(in, h.biWidth, h.biHeight)}};
            CheckResult(PlumeFillRect(corners));
            continue;
        }
        // Half the paths have at most 8 points and the rest up to 3000; both ranges include the
        // empty path.
        const int count = in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 8 : 3000);
        std::vector<PlumePoint> points(static_cast<size_t>(count));
        std::vector<uint8_t> verbs(static_cast<size_t>(count));
        // One path in eight takes arbitrary verb bytes; the others draw from 2 to 6, with 2 half
        // of the time.
        const bool anyVerbs = in.ConsumeIntegralInRange(0, 7) == 0;
        for (int i = 0; i < count; ++i) {
            points[i] = {Coordinate(in, h.biWidth, h.biHeight), Coordinate(in, h.biWidth, h.biHeight)};
            static constexpr uint8_t usual[] = {2, 2, 2, 3, 4, 5, 6, 2};
            verbs[i] = anyVerbs ? in.ConsumeIntegral<uint8_t>() : usual[in.ConsumeIntegralInRange(0, 7)];
        }
        if (count > 0 && in.ConsumeBool()) verbs[0] = 6;
        // Exactly-sized heap copies: a read past `count` is a sanitizer report.
        std::unique_ptr<PlumePoint[]> p(new PlumePoint[static_cast<size_t>(count) + (count == 0)]);
        std::unique_ptr<uint8_t[]> v(new uint8_t[static_cast<size_t>(count) + (count == 0)]);
        std::copy(points.begin(), points.end(), p.get());
        std::copy(verbs.begin(), verbs.end(), v.get());
        // The last argument deliberately runs from -1 to 5, so odd values must also give 0 or a
        // known error.
        CheckResult(PlumeFillPath(p.get(), v.get(), count, in.ConsumeIntegralInRange(-1, 5)));
    }

    // Checked once after all operations, so an abort here does not tell which fill wrote outside.
    for (size_t i = 0; i < Guard; ++i)
        if (storage[i] != GuardByte || storage[storage.size() - 1 - i] != GuardByte) std::abort();
    return 0;
}
