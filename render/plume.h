// Plume: the software rasteriser. Free functions over the calling thread's
// drawing state (PlumeBindState) that fill paths and rectangles with flat,
// transparent or bitmap fills into a 1-, 4-, 8-, 16- or 32-bit target. Not
// re-entrant; threads with states of their own may draw at once.
//
// Fixed point: user coordinates 16.16, transform coefficients 2.14
// (0x4000 = 1.0), translations 64-bit in 2^-30 pixel, device coordinates
// 18.14, pixel rows bottom-up (row 0 first in memory).
//
// Every operation returns 0 on success, or -1 after posting
// PlumeErrorBase + code, which PlumeGetLastError() reads back.
#pragma once

#include "render/dibtypes.h"

#include <cstdint>

inline constexpr uint32_t PlumeErrorBase = 0x20CC0000;

// Error codes (added to PlumeErrorBase).
enum PlumeError : uint32_t {
    PlumeErrBadBitmap = 0,     // null header, biPlanes != 1, bad bit count, null fill bits
    PlumeErrSamplingMode = 3,  // bitmap sampling mode above 5
    PlumeErrTransparency = 4,  // transparency type above 12
    PlumeErrNullArgument = 5,  // null pointer argument, fill rule above 3
    PlumeErrBadPath = 6,       // count <= 0, no leading move-to, short curve
    PlumeErrUnpairedEdge = 7,  // a row with an odd edge crossing
    PlumeErrNoAntialias = 9,   // anti-aliasing not available for this fill and target
    PlumeErrNoBits = 10,       // fill with no target bits
    PlumeErrNotDeep = 11,      // transparent kinds on a target that is not 32-bit
    PlumeErrNoMemory = 12,     // the allocate callback returned null
    PlumeErrCurveTooDeep = 14, // curve subdivision nested too deeply
    PlumeErrNoFill = 15,       // FillKind 0
    PlumeErrNoHandlers = 16,   // allocate/release needed but not installed
};

struct PlumePoint {
    int32_t x, y; // user units, 16.16
};

struct PlumeRect {
    int32_t x0, y0, x1, y1; // pixels, x1 and y1 exclusive
};

// The transform as eight 32-bit words: a, b, c, d, e low, e high, f low, f high.
struct PlumeMatrix {
    int32_t a, b, c, d; // 2.14
    int64_t e, f;       // 2^-30 pixel
};
static_assert(sizeof(PlumeMatrix) == 32);

// Path verbs (the PolyDraw codes).
inline constexpr uint8_t PlumeCloseFigure = 0x01;
inline constexpr uint8_t PlumeLineTo = 0x02;
inline constexpr uint8_t PlumeBezierTo = 0x04;
inline constexpr uint8_t PlumeMoveTo = 0x06;

using PlumeAllocate = void* (*)(uint32_t size);
using PlumeRelease = void (*)(void* block);

int PlumeSetMemoryHandlers(PlumeAllocate allocate, PlumeRelease release);
const LOGPALETTE* PlumeGetDefaultPalette(int modeFlag); // the built-in table: read only
int PlumeSetPalette(const LOGPALETTE* palette);
int PlumeSelectTarget(const BITMAPINFOHEADER* header, void* bits, int format16);
int PlumeSetAntialias(int flag);
int PlumeSetMatrix(const PlumeMatrix* matrix);
int PlumeSetClipRect(const PlumeRect* clip);
int PlumeGetClipRect(PlumeRect* clip);
int PlumeResetChangedRect();
int PlumeGetChangedRect(PlumeRect* changed);
// The packed words the fills take, built and read by name.
//   transparency word: bits 0-7 the type (0-12), bits 8-15 the amount;
//   bitmap-fill flags: bits 0-7 the sampling mode (0-5), bits 8-23 a
//                      transparency word.
inline constexpr uint32_t kPlumeTypeBits = 8, kPlumeAmountBits = 8;
inline constexpr uint32_t kPlumeSamplingBits = 8, kPlumeTransparencyBits = kPlumeTypeBits + kPlumeAmountBits;
inline constexpr uint32_t kPlumeBlendType = 4; // alpha blend, the amount as alpha

constexpr uint32_t PlumeField(uint32_t word, uint32_t shift, uint32_t bits) {
    return (word >> shift) & ((1u << bits) - 1);
}
constexpr uint32_t PlumeTransparencyWord(uint32_t type, uint32_t amount) {
    return PlumeField(type, 0, kPlumeTypeBits) | PlumeField(amount, 0, kPlumeAmountBits) << kPlumeTypeBits;
}
constexpr uint32_t PlumeTransparencyType(uint32_t word) {
    return PlumeField(word, 0, kPlumeTypeBits);
}
constexpr uint32_t PlumeTransparencyAmount(uint32_t word) {
    return PlumeField(word, kPlumeTypeBits, kPlumeAmountBits);
}
constexpr uint32_t PlumeBitmapFillFlags(uint32_t samplingMode, uint32_t transparency) {
    return PlumeField(samplingMode, 0, kPlumeSamplingBits) |
           PlumeField(transparency, 0, kPlumeTransparencyBits) << kPlumeSamplingBits;
}
constexpr uint32_t PlumeFillSampling(uint32_t flags) {
    return PlumeField(flags, 0, kPlumeSamplingBits);
}
constexpr uint32_t PlumeFillTransparency(uint32_t flags) {
    return PlumeField(flags, kPlumeSamplingBits, kPlumeTransparencyBits);
}

int PlumeSetColour(uint32_t colour);
// transparency: a transparency word.
int PlumeSetTransparentColour(uint32_t colour, uint32_t transparency);
int PlumeFillRect(const PlumePoint* corners); // two corners
int PlumeFillPath(const PlumePoint* points, const uint8_t* verbs, int count, int fillRule);

// flags: PlumeBitmapFillFlags.
int PlumeSetBitmapFill(const BITMAPINFOHEADER* header, const void* bits, uint32_t flags, PlumePoint origin,
                       PlumePoint widthPoint, PlumePoint heightPoint, uint32_t tint,
                       const RGBQUAD* colourTable, const uint8_t* tableR, const uint8_t* tableG,
                       const uint8_t* tableB, const uint8_t* tableA, int32_t offset);
int PlumeSetPerspectiveBitmapFill(const BITMAPINFOHEADER* header, const void* bits, uint32_t flags,
                                  PlumePoint corner0, PlumePoint corner1, PlumePoint corner2,
                                  PlumePoint corner3, uint32_t tint, const RGBQUAD* colourTable,
                                  const uint8_t* tableR, const uint8_t* tableG, const uint8_t* tableB,
                                  const uint8_t* tableA, int32_t offset);

// Nearest entry of the palette's first palNumEntries colours (ties: highest index).
int FindNearestColour(int red, int green, int blue, const LOGPALETTE* candidates);

uint32_t PlumeGetLastError();

// Frames in bands over threads. Between PlumeBeginBatch and PlumeEndBatch the
// calling thread's operations run as usual and give their usual results and
// changed box, but draw no pixel; PlumeFlushBatch (and PlumeEndBatch) then
// draws them, the rows cut into horizontal bands of about equal work, each
// band on a thread with renderer state of its own. The pixels are those the
// operations would have drawn one by one. Nothing may read or write the
// target's pixels between the operations and the flush.
// threads: 0 automatic (as many bands as keep a frame's drawing within the
// saver's 15 ms, at most one per two cores), 1 no bands (the operations draw
// at once), n: n bands on at most half the cores.
int PlumeSetBandThreads(int threads);
int PlumeBeginBatch();
int PlumeFlushBatch();
int PlumeEndBatch();
// Bands of the last batch drawn (1 when it drew without bands).
int PlumeLastBatchBands();
// Wall time one present of the frame took (copying a rectangle to the
// screen and waiting for that); a frame's presents add up, and the automatic
// bands leave the next frame room for them.
void PlumeNotePresentTime(double ms);

// Drawing state. Every operation above acts on the state bound to the
// calling thread; a thread that draws without binding one gets its own at
// its first operation, freed when the thread ends. A state is used by one
// thread at a time, so threads with states of their own may draw at once.
struct PlumeState;
PlumeState* PlumeCreateState();
void PlumeDestroyState(PlumeState* state);
// Binds state (null: none) to the calling thread; returns what was bound.
PlumeState* PlumeBindState(PlumeState* state);

// Debug aid: writes the selected target as a .bmp file (8-bit with the
// context's target palette, or 32-bit). Returns 0 or -1.
int PlumeWriteTargetBmp(const char* path);
