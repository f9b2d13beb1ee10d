// The global context and the operations that set it up: memory handlers,
// target selection, anti-alias switch, transform, clip and changed box, and
// the per-thread last error.
#include "render/context.h"

#include "render/batch.h"

#include <algorithm>
#include <cstring>

namespace {

// Fills the previous palette with a word no palette is likely to hold, so the
// first PlumeSetPalette always rebuilds the inverse map.
constexpr uint32_t NeverAPalette = 0xC90FDAA2;

constexpr PlumeContext InitialContext() {
    PlumeContext c{};
    c.paletteMode = 1;
    c.previousPaletteMode = 0xC9;
    // The word's bytes in memory order.
    for (PALETTEENTRY& e : c.previousPalette)
        e = {static_cast<uint8_t>(NeverAPalette), static_cast<uint8_t>(NeverAPalette >> 8),
             static_cast<uint8_t>(NeverAPalette >> 16), static_cast<uint8_t>(NeverAPalette >> 24)};
    c.targetPalette.palVersion = 0x300;
    c.targetPalette.palNumEntries = 256;
    c.flatness = 0x20000;
    c.pathParam = 0xA0000;
    c.ChangedRect = {0x7FFFFFFF, 0x7FFFFFFF, static_cast<int32_t>(0x80000000),
                     static_cast<int32_t>(0x80000000)};
    return c;
}

thread_local uint32_t LastError = 0;

// Pixel values shifted into device units, saturated: targets wider than 2^17
// pixels cannot be addressed in 18.14 anyway.
int32_t ToDevice(int32_t pixels) {
    int64_t v = static_cast<int64_t>(pixels) * DeviceOne;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

constinit thread_local PlumeContext Plume = InitialContext();
constinit thread_local uint32_t PlumeColourWord = 0;
constinit thread_local uint32_t DitherPattern[4] = {};
PlumeAllocate PlumeAllocateBlock = nullptr;
PlumeRelease PlumeReleaseBlock = nullptr;

int PlumeFail(uint32_t code) {
    LastError = PlumeErrorBase + code;
    return -1;
}

uint32_t PlumeGetLastError() {
    return LastError;
}

int PlumeSetMemoryHandlers(PlumeAllocate allocate, PlumeRelease release) {
    PlumeAllocateBlock = allocate;
    PlumeReleaseBlock = release;
    return 0;
}

int PlumeSelectTarget(const BITMAPINFOHEADER* header, void* bits, int format16) {
    if (PlumeRecording) RecordSelectTarget(header, bits, format16);
    if (!header) return PlumeFail(PlumeErrNullArgument);
    PlumeContext& c = Plume;
    const int32_t w = header->biWidth;
    const int32_t h = header->biHeight; // a plain row count: no top-down handling
    c.width = w;
    c.height = h;
    c.widthDevice = ToDevice(w);
    c.heightDevice = ToDevice(h);
    // A refused header also drops the old bits: the size just stored no
    // longer describes them, so a later fill fails (code 10) instead of
    // writing past them.
    if (header->biPlanes != 1) {
        c.bits = nullptr;
        return PlumeFail(PlumeErrBadBitmap);
    }

    switch (header->biBitCount) {
    case 1:
        c.DepthClass = Depth1Bit;
        break;
    case 4:
        c.DepthClass = Depth4Bit;
        break;
    case 8:
        c.DepthClass = Depth8Bit;
        break;
    case 16:
        c.DepthClass = Depth16Bit;
        break;
    case 32:
        c.DepthClass = Depth32Bit;
        break;
    default:
        c.bits = nullptr;
        return PlumeFail(PlumeErrBadBitmap);
    }
    // Rows are whole 32-bit words at every depth, which the word-wise spans
    // rely on (a negative width has no rows: its clip is empty).
    const int64_t stride = DibRowBytes(w, header->biBitCount);
    c.stride = static_cast<int32_t>(std::clamp<int64_t>(stride, INT32_MIN, INT32_MAX));
    c.bits = static_cast<uint8_t*>(bits);

    c.clip = {0, 0, w, h};
    c.clipDevice = {0, 0, c.widthDevice, c.heightDevice};
    c.clipList = nullptr;
    PlumeResetChangedRect();
    c.FillKind = FillNone;
    PlumeColourWord = 0;
    std::memset(DitherPattern, 0, sizeof DitherPattern);
    // User (0, 0) at device (0, height), y toward row 0.
    c.matrix = {0x4000, 0, 0, -0x4000, 0, static_cast<int64_t>(h) << 30};
    c.Format16 = (format16 < 0 || format16 > 3) ? Format555 : format16;
    if (c.DepthClass == Depth1Bit) c.antialias = 0;
    return 0;
}

int PlumeSetAntialias(int flag) {
    if (PlumeRecording) RecordAntialias(flag);
    Plume.antialias = (flag != 0 && Plume.DepthClass != Depth1Bit) ? 1 : 0;
    return 0;
}

int PlumeSetMatrix(const PlumeMatrix* matrix) {
    if (PlumeRecording && matrix) RecordMatrix(*matrix);
    if (!matrix) return PlumeFail(PlumeErrNullArgument);
    Plume.matrix = *matrix;
    return 0;
}

int PlumeSetClipRect(const PlumeRect* clip) {
    if (PlumeRecording && clip) RecordClip(*clip);
    if (!clip) return PlumeFail(PlumeErrNullArgument);
    PlumeContext& c = Plume;
    int32_t x0 = std::min(clip->x0, clip->x1), x1 = std::max(clip->x0, clip->x1);
    int32_t y0 = std::min(clip->y0, clip->y1), y1 = std::max(clip->y0, clip->y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, c.width);
    y1 = std::min(y1, c.height);
    c.clip = {x0, y0, x1, y1};
    c.clipDevice = {ToDevice(x0), ToDevice(y0), ToDevice(x1), ToDevice(y1)};
    c.clipList = nullptr;
    return 0;
}

int PlumeGetClipRect(PlumeRect* clip) {
    if (!clip) return PlumeFail(PlumeErrNullArgument);
    *clip = Plume.clip;
    return 0;
}

int PlumeResetChangedRect() {
    Plume.ChangedRect = {0x7FFFFFFF, 0x7FFFFFFF, static_cast<int32_t>(0x80000000),
                         static_cast<int32_t>(0x80000000)};
    return 0;
}

int PlumeGetChangedRect(PlumeRect* changed) {
    if (!changed) return PlumeFail(PlumeErrNullArgument);
    *changed = Plume.ChangedRect;
    return 0;
}
