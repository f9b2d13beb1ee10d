// The drawing state, its binding to a thread, and the operations that set
// the context up: memory handlers, target selection, anti-alias switch,
// transform, clip and changed box, and the last error.
#include "render/context.h"

#include "render/batch.h"
#include "render/state.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

// The state the calling thread draws with: bound by PlumeBindState, or made
// for the thread at its first operation (Owned frees it when the thread
// ends). Two pointers a thread; nothing else of the renderer is per thread.
constinit thread_local PlumeState* Bound = nullptr;
thread_local std::unique_ptr<PlumeState> Owned;

// Pixel values shifted into device units, saturated: targets wider than 2^17
// pixels cannot be addressed in 18.14 anyway.
int32_t ToDevice(int32_t pixels) {
    int64_t v = static_cast<int64_t>(pixels) * DeviceOne;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

PlumeAllocate PlumeAllocateBlock = nullptr;
PlumeRelease PlumeReleaseBlock = nullptr;

void ResetChangedRect(PlumeContext& c) {
    c.ChangedRect = {0x7FFFFFFF, 0x7FFFFFFF, static_cast<int32_t>(0x80000000),
                     static_cast<int32_t>(0x80000000)};
}

PlumeState::PlumeState() : PlumeContext(InitialContext()) {
    static_cast<BitmapFillParams&>(bitmap) = {};
    std::memset(coverageRow, 0, sizeof coverageRow);
    std::memset(scratchRow, 0, sizeof scratchRow);
}

PlumeState* PlumeCreateState() {
    return new PlumeState;
}

void PlumeDestroyState(PlumeState* state) {
    if (!state) return;
    if (Bound == state) Bound = nullptr;
    if (Owned.get() == state) {
        Owned.reset();
        return;
    }
    delete state;
}

PlumeState* PlumeBindState(PlumeState* state) {
    PlumeState* previous = Bound;
    Bound = state;
    return previous;
}

PlumeState* PlumeBoundStateOrNull() {
    return Bound;
}

PlumeState& PlumeCurrentState() {
    if (Bound) return *Bound;
    if (!Owned) Owned = std::make_unique<PlumeState>();
    Bound = Owned.get();
    return *Bound;
}

int PlumeFail(uint32_t code) {
    PlumeCurrentState().lastError = PlumeErrorBase + code;
    return -1;
}

uint32_t PlumeGetLastError() {
    PlumeState* st = Bound;
    return st ? st->lastError : 0;
}

int PlumeSetMemoryHandlers(PlumeAllocate allocate, PlumeRelease release) {
    PlumeAllocateBlock = allocate;
    PlumeReleaseBlock = release;
    return 0;
}

int PlumeSelectTarget(const BITMAPINFOHEADER* header, void* bits, int format16) {
    PlumeState& st = PlumeCurrentState();
    if (!header) return PlumeFail(PlumeErrNullArgument);
    PlumeContext& c = st;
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
    ResetChangedRect(c);
    c.FillKind = FillNone;
    st.colourWord = 0;
    std::memset(st.ditherPattern, 0, sizeof st.ditherPattern);
    // User (0, 0) at device (0, height), y toward row 0.
    c.matrix = {0x4000, 0, 0, -0x4000, 0, static_cast<int64_t>(h) << 30};
    c.Format16 = (format16 < 0 || format16 > 3) ? Format555 : format16;
    if (c.DepthClass == Depth1Bit) c.antialias = 0;
    return 0;
}

int PlumeSetAntialias(int flag) {
    PlumeState& st = PlumeCurrentState();
    st.antialias = (flag != 0 && st.DepthClass != Depth1Bit) ? 1 : 0;
    return 0;
}

int PlumeSetMatrix(const PlumeMatrix* matrix) {
    if (!matrix) return PlumeFail(PlumeErrNullArgument);
    PlumeCurrentState().matrix = *matrix;
    return 0;
}

int PlumeSetClipRect(const PlumeRect* clip) {
    if (!clip) return PlumeFail(PlumeErrNullArgument);
    PlumeState& st = PlumeCurrentState();
    PlumeContext& c = st;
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
    *clip = PlumeCurrentState().clip;
    return 0;
}

int PlumeResetChangedRect() {
    ResetChangedRect(PlumeCurrentState());
    return 0;
}

int PlumeGetChangedRect(PlumeRect* changed) {
    if (!changed) return PlumeFail(PlumeErrNullArgument);
    *changed = PlumeCurrentState().ChangedRect;
    return 0;
}
