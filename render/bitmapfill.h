// Bitmap fills: takes an image, its colour conversion and a mapping (three
// anchor points or four corners) and hands the span samplers (render/spans/)
// everything fixed for the fill, plus the per-row start values they step from.
#pragma once

#include "render/context.h"
#include "render/dibtypes.h"

#include <array>
#include <cstdint>

// How a texel is fetched and turned into a pixel (second key of the sampler
// tables). Alpha32 and Mask are chosen internally, never from a header.
enum SourceFormatId : int32_t {
    Source1Bit = 0,
    Source4Bit = 1,
    Source8Bit = 2,
    Source16Bit = 3,  // 5-5-5, bit 15 ignored
    Source24Bit = 4,  // blue, green, red
    Source32Bit = 5,  // blue, green, red, ignored byte (left as it was in the output)
    SourcePlanes = 6, // cyan, magenta, yellow, black
    SourceAlpha32 = 7,
    SourceMask = 8,
    SourceFormatCount = 9,
};

// What happens to texel coordinates outside the image (first key).
enum SamplingModeId : int32_t {
    SampleClamp = 0,
    SampleBorder = 1,
    SampleRepeat = 2,
    SampleMirror = 3,
    SampleBrickRows = 4,
    SampleBrickColumns = 5,
    SamplingModeCount = 6,
};

inline constexpr int32_t SamplerCount = int32_t{SamplingModeCount} * int32_t{SourceFormatCount};

// The fetches of a tiled copy (tiledimage.h), a table of their own beside
// the 54 slots: what the fourth byte of the output becomes.
enum TiledFetchId : int32_t {
    TiledKeepFourth = 0, // 32-bit sources: left as it was
    TiledAlpha = 1,      // 32-bit sources, alpha from the image: TA of the texel's fourth byte
    TiledZeroFourth = 2, // shallower sources: 0
    TiledFetchCount = 3,
};
inline constexpr int32_t TiledSamplerCount = int32_t{SamplingModeCount} * int32_t{TiledFetchCount};
inline constexpr int32_t SamplerSlot(int32_t mode, int32_t format) {
    return mode * SourceFormatCount + format;
}

// Images taller or wider than this are refused: the row table is static, and
// the 32.32 coordinates of the repeating modes must stay far from overflow.
inline constexpr int32_t MaxSourceSize = 32768;

// Texel coordinates are 32.32; pixel offsets from the origin carry 10
// fraction bits, so a 32.32 increment times an offset is a 128-bit product
// shifted right by 10.
inline constexpr int OffsetShift = 10;
using Wide = __int128;

// An affine walk over one image: the increments as set up (used for start
// values, so that repetition does not move the image's anchor), the reduced
// steps the loops add per pixel, and the current row's start values.
struct AffineWalk {
    int64_t dudX, dvdX, dudY, dvdY; // 32.32, as computed from the mapping
    int64_t stepU, stepV;           // dudX, dvdX reduced for the repeating modes
    int64_t originX, originY;       // device position of the image origin, 10 fraction bits
    Wide rowU, rowV;                // u, v at x = originX of the current row, exact
    int32_t W, H;
    int32_t brick; // BrickOffset reduced for this image
};

struct BitmapFillState;
struct PlumeTiledImage;

// Writes the pixels of columns x0 .. x1 - 1 of the current row to out[0] ..
// out[x1 - x0 - 1]. Reads the fill's fixed values and the row's start values;
// changes nothing but its own locals.
using Sampler = void (*)(const BitmapFillState& fill, int32_t x0, int32_t x1, uint32_t* out);

// Everything a bitmap fill is, but the row tables, which follow from the
// sources named here (BuildFillRows): what a batch copies to carry a fill
// from one band to another, or from one batch into the next.
struct BitmapFillParams {
    int32_t SourceFormat;
    int32_t W, H;
    int32_t SamplingMode;
    int32_t SamplerIndex;
    uint32_t TintColour; // a pixel: blue, green, red, fourth byte
    int32_t transparencyType;
    int32_t amount;
    int32_t BrickOffset; // as given; each walk keeps its reduced copy
    int32_t fillKind;    // 19, 20 or 21 while valid
    // Reading a tiled copy (SourceRows point into its tiles): the fetch.
    bool tiled;
    int32_t tiledFetch; // TiledFetchId

    // Affine set-up (kind 19): fixed for the fill. Kind 21 recomputes its
    // increments for every row into rowWalk (origin x 0, no y terms).
    double dudXf, dvdXf, dudYf, dvdYf; // texels per pixel times 2^22
    AffineWalk walk;
    AffineWalk rowWalk;

    // Projective mapping: kind 20 keeps W a' - 1/2, W b', W c', H d' - 1/2,
    // H e', H f', K', L'; kind 21 the same unscaled by den and without the 1/2.
    double Wa, Wb, Wc, Hd, He, Hf, K, L;
    // Kind 20 per-row values: u(x) = Wa + rowN / (x + rowD), v(x) = Hd + rowM / (x + rowD).
    double rowN, rowM, rowD;
    int32_t y; // current pixel row

    // Colour conversion, folded into words already in pixel position.
    uint32_t SourcePalette[256];
    uint8_t ChannelTables[4][256]; // red, green, blue, alpha (T1, T2, T3, TA)
    uint32_t channelWords[4][256]; // blue T3[c], green T2[c] << 8, red T1[c] << 16, TA[c] << 24
    uint32_t fiveWords[3][32];     // the same through FiveToEight: blue, green, red

    // Mask stage: a second 8-bit image walked over the same spans.
    bool maskActive;
    AffineWalk maskWalk;

    // The samplers: the one the spans call, and under a mask the colour
    // sampler the mask stage runs first.
    Sampler active;
    Sampler maskColour;

    // Where the row tables come from: the picture's rows (bits, bits per
    // pixel) or its tiled copy, and the mask's 8-bit rows.
    const void* sourceBits;
    const PlumeTiledImage* sourceTiled;
    int32_t sourceBpp;
    const void* maskBits;
};

struct BitmapFillState : BitmapFillParams {
    const uint8_t* maskRows[MaxSourceSize];
    const uint8_t* SourceRows[MaxSourceSize];
};

// Fills SourceRows (and maskRows under a mask) from the sources the
// parameters name.
void BuildFillRows(BitmapFillState& fill);

// Entry c = FiveBitsRepeated(c) (dibtypes.h): a 5-bit channel spread over 8 bits.
extern const std::array<uint8_t, 32> FiveToEight;

// Internal: adds the mask stage to the current bitmap fill. The mask is an
// 8-bit image mapped by its own three anchor points and sampled with the
// fill's mode; TA of each mask byte becomes the pixel's fourth byte.
// Fails with code 15 when no bitmap fill is current, 0 for a bad mask.
int PlumeSetBitmapMask(const BITMAPINFOHEADER* header, const void* bits, PlumePoint origin,
                       PlumePoint widthPoint, PlumePoint heightPoint);

// Start values of a span at pixel column x0 of the current row, exact.
inline void WalkSpanStart(const AffineWalk& w, int32_t x0, Wide& u, Wide& v) {
    Wide off = (static_cast<Wide>(x0) << OffsetShift) + (1 << (OffsetShift - 1)) - w.originX;
    u = w.rowU + ((static_cast<Wide>(w.dudX) * off) >> OffsetShift);
    v = w.rowV + ((static_cast<Wide>(w.dvdX) * off) >> OffsetShift);
}

// Doubles to 64-bit fixed point: rounded, saturated, NaN to 0, so that a
// mapping near degenerate gives wild but defined coordinates.
int64_t SaturateToInt64(double value);

// Floor division and the matching non-negative remainder (m > 0).
template <class T> inline T FloorDiv(T a, T m) {
    T q = a / m;
    return (a % m != 0 && a < 0) ? q - 1 : q;
}
template <class T> inline T FloorMod(T a, T m) {
    T r = a % m;
    return r < 0 ? r + m : r;
}

// Brings span start values into the canonical cell of the mode's repetition
// (repeat [0, W) x [0, H), mirror [0, 2W) x [0, 2H), brick: v (or u) first,
// shifting the other axis by the offset for every whole period taken off).
// Clamp and border keep the 64-bit value as the stepping loop wraps it.
void CanonicalStart(int32_t mode, const AffineWalk& w, Wide& u, Wide& v);
