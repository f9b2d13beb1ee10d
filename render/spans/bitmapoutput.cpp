// Output stages of the bitmap fills: take the sampler's 32-bit pixels of one
// span and hand them to the target row in its own depth, through the
// ScratchRow where blending, dithering or coverage needs a second pass.
#include "render/spans/bitmapoutput.h"

#include "render/blendtables.h"
#include "render/palette.h"
#include "render/pixellanes.h"

#include <algorithm>
#include <cstring>

namespace {

inline int Blue(uint32_t p) {
    return p & 0xFF;
}
inline int Green(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline int Red(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline uint32_t Pixel(int b, int g, int r, uint32_t top) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           (top & 0xFF000000u);
}

// Aliased stages sample into the ScratchRow first; spans on targets wider
// than it are done in pieces.
template <class Put> inline void InPieces(PlumeState& st, int32_t x0, int32_t x1, Put put) {
    uint32_t* scratch = reinterpret_cast<uint32_t*>(st.scratchRow);
    for (int32_t a = x0; a < x1; a += MaxAntialiasWidth) {
        const int32_t b = std::min(x1, a + MaxAntialiasWidth);
        st.bitmap.active(st.bitmap, a, b, scratch);
        put(scratch, a, b - a);
    }
}

// ---------------------------------------------------------------- 32-bit

// Straight into a 32-bit row: the target's own, or the ScratchRow before
// a blend merge (which keeps the target's fourth byte itself).
void SampleSpan32(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    st.bitmap.active(st.bitmap, x0, x1, reinterpret_cast<uint32_t*>(row) + x0);
}

// Into a cleared ScratchRow before the generic merge, which copies whole
// pixels: a sampler that leaves the fourth byte as it was then leaves 0
// there, as on the first fill, not whatever an earlier fill of this state
// left behind (an alpha sampled from another picture).
void SampleCleared32(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    std::memset(row + 4 * x0, 0, 4 * static_cast<size_t>(x1 - x0));
    st.bitmap.active(st.bitmap, x0, x1, reinterpret_cast<uint32_t*>(row) + x0);
}

// The samplers that keep the output's fourth byte: 32-bit sources without
// image alpha and without a mask, read whole or from a tiled copy.
bool KeepsFourth(const BitmapFillState& fill) {
    if (fill.maskActive) return false;
    if (fill.tiled) return fill.tiledFetch == TiledKeepFourth;
    return fill.SamplerIndex % SourceFormatCount == Source32Bit;
}

// Transparency: s sampled, d the target, a the alpha; the fourth byte of the
// target is left as it was.
enum BlendOp { OpBlend, OpMultiply, OpScreen };

template <BlendOp Op> inline int Combine(int s, int d, int a) {
    if constexpr (Op == OpBlend)
        return s + BT(a, d - s);
    else if constexpr (Op == OpMultiply)
        return BT(d, s - BT(a, s - 255));
    else
        return d - BT(BT(s, 255 - a), d - 255);
}

// The same weighted by coverage k (1..25), as the colour kinds do it.
template <BlendOp Op> inline int CombineCovered(int s, int d, int a, int k) {
    if constexpr (Op == OpBlend)
        return d - BT(CBT(k, 255 - a), d - s);
    else if constexpr (Op == OpMultiply)
        return d - CBT(k, BT(BT(255 - a, 255 - s), d));
    else
        return d + CBT(k, BT(BT(s, 255 - a), 255 - d));
}

template <BlendOp Op, bool SampleAlpha> inline uint32_t Mix(uint32_t s, uint32_t d, int amount) {
    const int a = SampleAlpha ? static_cast<int>(s >> 24) : amount;
    return Pixel(Combine<Op>(Blue(s), Blue(d), a), Combine<Op>(Green(s), Green(d), a),
                 Combine<Op>(Red(s), Red(d), a), d);
}

template <BlendOp Op, bool SampleAlpha>
void BlendSpan32(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(row);
    const int amount = st.bitmap.amount;
    InPieces(st, x0, x1, [&](const uint32_t* src, int32_t x, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            dst[x + i] = Mix<Op, SampleAlpha>(src[i], dst[x + i], amount);
    });
}

} // namespace

// The portable merges: tables per channel.
template <BlendOp Op, bool SampleAlpha> void ResolveBlend32Portable(PlumeState& st, int32_t x0, int32_t x1) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(st.scratchRow);
    uint32_t* dst = reinterpret_cast<uint32_t*>(st.row.row);
    const int amount = st.bitmap.amount;
    for (int32_t x = x0; x < x1; ++x) {
        const int k = st.coverageRow[x];
        if (k == 0) continue;
        const uint32_t s = src[x], d = dst[x];
        const int a = SampleAlpha ? static_cast<int>(s >> 24) : amount;
        dst[x] =
            Pixel(CombineCovered<Op>(Blue(s), Blue(d), a, k), CombineCovered<Op>(Green(s), Green(d), a, k),
                  CombineCovered<Op>(Red(s), Red(d), a, k), d);
    }
}

#if defined(__SSE2__)
namespace {

// Four pixels in two registers of 16-bit lanes: pixels 0 and 1, 2 and 3.
struct Lanes4 {
    __m128i lo, hi;
};
inline Lanes4 Widen(__m128i px) {
    return {lanes::Low(px), lanes::High(px)};
}
// A per-pixel value (one byte of `bytes` per pixel) repeated over its lanes.
inline Lanes4 PerPixel(uint32_t bytes) {
    const __m128i b = lanes::Low(_mm_cvtsi32_si128(static_cast<int>(bytes)));
    const __m128i pairs = _mm_unpacklo_epi16(b, b);
    return {_mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs)};
}
// The fourth byte of each of four pixels, one byte per pixel.
inline uint32_t FourthOf(__m128i px) {
    const __m128i a = _mm_srli_epi32(px, 24);
    const __m128i w = _mm_packs_epi32(a, a);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
// floor((v + Bias) / Divisor) of unsigned lanes whose sum fits 16 bits.
inline __m128i Over255(__m128i v) {
    return lanes::Divide255(_mm_add_epi16(v, _mm_set1_epi16(127)));
}
inline __m128i Over25(__m128i v) {
    return lanes::Divide25(_mm_add_epi16(v, _mm_set1_epi16(12)));
}

// One register of two pixels: d the target, s the samples, k the coverage,
// w = 255 - alpha, all in 16-bit lanes. Full: k is 25 on every lane, where
// CBT[25][v] = v, so the coverage step drops out.
template <BlendOp Op, bool Full = false>
inline __m128i CoveredLanes(__m128i d, __m128i s, __m128i k, __m128i w) {
    const __m128i full = _mm_set1_epi16(255);
    auto covered = [k](__m128i v) { return Full ? v : Over25(_mm_mullo_epi16(k, v)); };
    if constexpr (Op == OpBlend) {
        // o = CBT[k][255 - a]; out = d - BT[o][d - s].
        return lanes::Towards<255>(d, s, covered(w));
    } else if constexpr (Op == OpMultiply) {
        // m = BT[255 - a][255 - s]; out = d - CBT[k][BT[m][d]].
        const __m128i m = Over255(_mm_mullo_epi16(w, _mm_sub_epi16(full, s)));
        return _mm_sub_epi16(d, covered(Over255(_mm_mullo_epi16(m, d))));
    } else {
        // t = BT[s][255 - a]; out = d + CBT[k][BT[t][255 - d]].
        const __m128i t = Over255(_mm_mullo_epi16(s, w));
        return _mm_add_epi16(d, covered(Over255(_mm_mullo_epi16(t, _mm_sub_epi16(full, d)))));
    }
}

// The weights 255 - alpha of four samples, one byte per pixel.
template <bool SampleAlpha> inline uint32_t WeightsOf(__m128i s, uint32_t amountWeights) {
    return SampleAlpha ? ~FourthOf(s) : amountWeights;
}

// Four pixels at dst blended towards the samples at src, k one byte per
// pixel (unused when Full).
template <BlendOp Op, bool SampleAlpha, bool Full>
inline void BlendFour(uint8_t* dst, const uint8_t* src, uint32_t cov, uint32_t amountWeights) {
    const __m128i d = lanes::Load4(dst), s = lanes::Load4(src);
    const Lanes4 dl = Widen(d), sl = Widen(s), w = PerPixel(WeightsOf<SampleAlpha>(s, amountWeights));
    const Lanes4 k = Full ? Lanes4{} : PerPixel(cov);
    const __m128i out = _mm_packus_epi16(CoveredLanes<Op, Full>(dl.lo, sl.lo, k.lo, w.lo),
                                         CoveredLanes<Op, Full>(dl.hi, sl.hi, k.hi, w.hi));
    lanes::Store4(dst, lanes::KeepFourth(out, d, lanes::FourthBytes()));
}

// One pixel the same way, in the low half of the registers.
template <BlendOp Op, bool SampleAlpha>
inline void BlendOne(uint8_t* dst, const uint8_t* src, int k, uint32_t amountWeights) {
    uint32_t dv, sv;
    std::memcpy(&dv, dst, 4);
    std::memcpy(&sv, src, 4);
    const __m128i d = lanes::Low(_mm_cvtsi32_si128(static_cast<int>(dv)));
    const __m128i s = lanes::Low(_mm_cvtsi32_si128(static_cast<int>(sv)));
    const int weight =
        SampleAlpha ? 255 - static_cast<int>(sv >> 24) : static_cast<int>(amountWeights & 0xFF);
    const __m128i out = CoveredLanes<Op>(d, s, _mm_set1_epi16(static_cast<short>(k)),
                                         _mm_set1_epi16(static_cast<short>(weight)));
    const uint32_t o = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    const uint32_t result = (dv & 0xFF000000u) | (o & 0x00FFFFFFu);
    std::memcpy(dst, &result, 4);
}

// [x0, x1) by its coverage: groups of four with none are passed over, the
// rest weighed a group or a pixel at a time.
template <BlendOp Op, bool SampleAlpha>
inline void BlendCovered(const PlumeState& st, uint8_t* dst, int32_t x0, int32_t x1, uint32_t amountWeights) {
    int32_t x = x0;
    for (; x1 - x >= 4; x += 4) {
        uint32_t cov;
        std::memcpy(&cov, st.coverageRow + x, 4);
        if (cov == 0) continue;
        BlendFour<Op, SampleAlpha, false>(dst + 4 * x, st.scratchRow + 4 * x, cov, amountWeights);
    }
    for (; x < x1; ++x)
        if (const int k = st.coverageRow[x])
            BlendOne<Op, SampleAlpha>(dst + 4 * x, st.scratchRow + 4 * x, k, amountWeights);
}

// Asks for the target's next row over [x0, x1): rows lie a page or more
// apart, so the hardware's streams start cold on every row.
inline void PrefetchNextRow(const uint8_t* row, int32_t stride, int32_t x0, int32_t x1) {
    const uint8_t* next = row + stride;
    for (int32_t x = x0 & ~15; x < x1; x += 16)
        __builtin_prefetch(next + 4 * x, 1);
}

} // namespace

// The same four pixels at a time in 16-bit lanes; every step is the table
// lookup of the portable merge computed exactly (pixellanes.h), so both give
// the same bytes. The row loop's known whole run needs no coverage.
template <BlendOp Op, bool SampleAlpha> void ResolveBlend32Lanes(PlumeState& st, int32_t x0, int32_t x1) {
    uint8_t* dst = st.row.row;
    PrefetchNextRow(dst, st.stride, x0, x1);
    const uint32_t amountWeights = (255u - static_cast<uint32_t>(st.bitmap.amount)) * 0x01010101u;
    const int32_t a = st.row.fullX0, b = st.row.fullX1;
    if (!(a < b && x0 <= a && b <= x1)) {
        BlendCovered<Op, SampleAlpha>(st, dst, x0, x1, amountWeights);
        return;
    }
    BlendCovered<Op, SampleAlpha>(st, dst, x0, a, amountWeights);
    int32_t x = a;
    for (; b - x >= 4; x += 4)
        BlendFour<Op, SampleAlpha, true>(dst + 4 * x, st.scratchRow + 4 * x, 0, amountWeights);
    for (; x < b; ++x)
        BlendOne<Op, SampleAlpha>(dst + 4 * x, st.scratchRow + 4 * x, 25, amountWeights);
    BlendCovered<Op, SampleAlpha>(st, dst, b, x1, amountWeights);
}
#endif

namespace {

// The merge the pipelines use: the lanes where SSE2 is there.
template <BlendOp Op, bool SampleAlpha> void ResolveBlend32(PlumeState& st, int32_t x0, int32_t x1) {
#if defined(__SSE2__)
    ResolveBlend32Lanes<Op, SampleAlpha>(st, x0, x1);
#else
    ResolveBlend32Portable<Op, SampleAlpha>(st, x0, x1);
#endif
}

// ---------------------------------------------------------------- 8-bit

void DitherSpan8(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const int32_t y = st.row.y;
    InPieces(st, x0, x1,
             [&](const uint32_t* src, int32_t x, int32_t n) { DitherSamplesTo8(st, src, x, n, y, row + x); });
}

// Anti-aliased: indices packed in place to byte x of the ScratchRow.
void DitherSpan8InPlace(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    uint32_t* samples = reinterpret_cast<uint32_t*>(row) + x0;
    st.bitmap.active(st.bitmap, x0, x1, samples);
    DitherSamplesTo8(st, samples, x0, x1 - x0, st.row.y, row + x0);
}

// ---------------------------------------------------------------- 16-bit

inline int CellOf(const PlumeContext& c, int32_t x, int32_t y) {
    return ((x - c.ditherOriginX) & 1) + 2 * ((y + c.ditherOriginY) & 1);
}

// Channel c dithered to n bits at a 2 x 2 cell position.
template <int Bits> inline uint32_t D16(int cell, int c) {
    return Dither16[Bits - 4][cell][c];
}

template <int Layout> inline uint16_t To16(uint32_t p, int cell) {
    const int r = Red(p), g = Green(p), b = Blue(p);
    uint32_t w;
    if constexpr (Layout == Format565)
        w = D16<5>(cell, r) << 11 | D16<6>(cell, g) << 5 | D16<5>(cell, b);
    else if constexpr (Layout == Format655)
        w = D16<6>(cell, r) << 10 | D16<5>(cell, g) << 5 | D16<5>(cell, b);
    else if constexpr (Layout == Format555)
        w = D16<5>(cell, r) << 10 | D16<5>(cell, g) << 5 | D16<5>(cell, b);
    else
        w = D16<6>(cell, r) << 10 | D16<6>(cell, g) << 4 | D16<4>(cell, b);
    return static_cast<uint16_t>(w);
}

// src[i] is pixel x + i; dst addresses the 16-bit row. In place is safe:
// word x lands at byte 2x, at or before the sample's byte 4x.
template <int Layout>
inline void Convert16(const PlumeContext& c, const uint32_t* src, int32_t x, int32_t n, int32_t y,
                      uint8_t* row) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = src[i];
        const uint16_t w = To16<Layout>(p, CellOf(c, x + i, y));
        std::memcpy(row + 2 * (x + i), &w, 2);
    }
}

template <int Layout> void Span16(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const int32_t y = st.row.y;
    InPieces(st, x0, x1,
             [&](const uint32_t* src, int32_t x, int32_t n) { Convert16<Layout>(st, src, x, n, y, row); });
}

template <int Layout> void Span16InPlace(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    uint32_t* samples = reinterpret_cast<uint32_t*>(row) + x0;
    st.bitmap.active(st.bitmap, x0, x1, samples);
    Convert16<Layout>(st, samples, x0, x1 - x0, st.row.y, row);
}

// ---------------------------------------------------------------- 4- and 1-bit

// Ordered dither onto the 16 display colours: each channel to one bit over
// the 4 x 4 threshold matrix, the eight corners of the cube being the bright
// display colours (black, red, green, yellow, blue, magenta, cyan, white).
constexpr uint8_t CornerColour[8] = {0, 9, 10, 11, 12, 13, 14, 15}; // red 1, green 2, blue 4
inline int Level16(int c) {
    return (c * 17) >> 8;
} // 0..16, 255 reaches 16

inline uint8_t To4(uint32_t p, int32_t x, int32_t y) {
    const int t = MonoThreshold[y & 3][x & 3];
    const int bits =
        (t < Level16(Red(p)) ? 1 : 0) | (t < Level16(Green(p)) ? 2 : 0) | (t < Level16(Blue(p)) ? 4 : 0);
    return CornerColour[bits];
}

// Leftmost pixel in the high nibble. In place is safe: nibble x is in byte
// x / 2, before the sample's byte 4x once x > 0, and pixel 0 is read first.
inline void Convert4(const uint32_t* src, int32_t x, int32_t n, int32_t y, uint8_t* row) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        const uint8_t v = To4(src[i], c, y);
        uint8_t& byte = row[c >> 1];
        byte =
            (c & 1) ? static_cast<uint8_t>((byte & 0xF0) | v) : static_cast<uint8_t>((byte & 0x0F) | v << 4);
    }
}

void Span4(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const int32_t y = st.row.y;
    InPieces(st, x0, x1, [&](const uint32_t* src, int32_t x, int32_t n) { Convert4(src, x, n, y, row); });
}

void Span4InPlace(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    uint32_t* samples = reinterpret_cast<uint32_t*>(row) + x0;
    st.bitmap.active(st.bitmap, x0, x1, samples);
    Convert4(samples, x0, x1 - x0, st.row.y, row);
}

// The flat colours' 1-bit rule per pixel: luminance to 17 levels over B.
void Span1(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const int32_t y = st.row.y;
    InPieces(st, x0, x1, [&](const uint32_t* src, int32_t x, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = x + i;
            int lum = 77 * Red(src[i]) + 151 * Green(src[i]) + 28 * Blue(src[i]);
            lum += lum / 256;
            const int level = 17 * lum / 65536;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (c & 7));
            if (MonoThreshold[y & 3][c & 3] < level)
                row[c >> 3] |= bit;
            else
                row[c >> 3] &= static_cast<uint8_t>(~bit);
        }
    });
}

// ---------------------------------------------------------------- pipelines

constexpr SpanPipeline Make(void (*fill)(PlumeState&, int32_t, int32_t, uint8_t*),
                            void (*resolve)(PlumeState&, int32_t, int32_t)) {
    return {&BitmapBeginFill, nullptr, fill, resolve, &BitmapEndRow, nullptr};
}

constexpr SpanPipeline Direct32 = Make(&SampleSpan32, nullptr);
constexpr SpanPipeline Covered32 = Make(&SampleSpan32, &ResolveGeneric32);
constexpr SpanPipeline ClearedCovered32 = Make(&SampleCleared32, &ResolveGeneric32);
constexpr SpanPipeline Dither8 = Make(&DitherSpan8, nullptr);
constexpr SpanPipeline Covered8 = Make(&DitherSpan8InPlace, &ResolveGeneric8);
constexpr SpanPipeline Plain4 = Make(&Span4, nullptr);
constexpr SpanPipeline Covered4 = Make(&Span4InPlace, &ResolveGeneric4);
constexpr SpanPipeline Plain1 = Make(&Span1, nullptr);

constexpr SpanPipeline Plain16[Format16Count] = {
    Make(&Span16<Format565>, nullptr), Make(&Span16<Format655>, nullptr), Make(&Span16<Format555>, nullptr),
    Make(&Span16<Format664>, nullptr)};
// The generic 16-bit merges are a table of another file, so these are
// built at first use rather than as constants.
const SpanPipeline* Covered16() {
    static const SpanPipeline table[Format16Count] = {
        Make(&Span16InPlace<Format565>, ResolveGeneric16[Format565]),
        Make(&Span16InPlace<Format655>, ResolveGeneric16[Format655]),
        Make(&Span16InPlace<Format555>, ResolveGeneric16[Format555]),
        Make(&Span16InPlace<Format664>, ResolveGeneric16[Format664])};
    return table;
}

// Transparency types 1..6 on 32-bit targets: [type - 1][anti-aliased].
constexpr SpanPipeline Blended32[6][2] = {
    {Make(&BlendSpan32<OpBlend, true>, nullptr), Make(&SampleSpan32, &ResolveBlend32<OpBlend, true>)},
    {Make(&BlendSpan32<OpMultiply, true>, nullptr), Make(&SampleSpan32, &ResolveBlend32<OpMultiply, true>)},
    {Make(&BlendSpan32<OpScreen, true>, nullptr), Make(&SampleSpan32, &ResolveBlend32<OpScreen, true>)},
    {Make(&BlendSpan32<OpBlend, false>, nullptr), Make(&SampleSpan32, &ResolveBlend32<OpBlend, false>)},
    {Make(&BlendSpan32<OpMultiply, false>, nullptr), Make(&SampleSpan32, &ResolveBlend32<OpMultiply, false>)},
    {Make(&BlendSpan32<OpScreen, false>, nullptr), Make(&SampleSpan32, &ResolveBlend32<OpScreen, false>)},
};

} // namespace

const SpanPipeline* ChooseBitmapPipeline(const PlumeState& st, bool antialias, uint32_t* errorCode) {
    switch (st.DepthClass) {
    case Depth32Bit: {
        // Types 7..12 have no blend of their own in this renderer; they draw opaque.
        const int32_t type = st.bitmap.transparencyType;
        if (type >= 1 && type <= 6) return &Blended32[type - 1][antialias];
        if (!antialias) return &Direct32;
        return KeepsFourth(st.bitmap) ? &ClearedCovered32 : &Covered32;
    }
    case Depth8Bit:
        return antialias ? &Covered8 : &Dither8; // transparency is ignored below 32 bits
    case Depth16Bit: {
        const int32_t layout = st.Format16 >= 0 && st.Format16 < Format16Count ? st.Format16 : Format555;
        if (!antialias) return &Plain16[layout];
        return &Covered16()[layout];
    }
    case Depth4Bit:
        return antialias ? &Covered4 : &Plain4;
    case Depth1Bit:
        if (!antialias) return &Plain1;
        break;
    default:
        break;
    }
    *errorCode = PlumeErrNoAntialias;
    return nullptr;
}

void DitherSamplesTo8(const PlumeContext& c, const uint32_t* src, int32_t x0, int32_t n, int32_t y,
                      uint8_t* dst) {
    const int cy = (y + c.ditherOriginY) & 3;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = src[i];
        const int cx = (x0 + i - c.ditherOriginX) & 3;
        const int r = Red(p), g = Green(p), b = Blue(p);
        uint8_t index;
        if (r == g && g == b) {
            index = c.GreyRamp[2 * r + GreyDitherOffset[cy][cx]];
        } else {
            // ColourDither holds the flat matrix T; T' is T two columns on.
            const uint32_t sum = ColourDither[0][cy][r] + ColourDither[1][cy][g] + ColourDither[2][cy][b];
            index = c.StdToPalette[(sum >> (8 * ((cx + 2) & 3))) & 0xFF];
        }
        dst[i] = index;
    }
}

// Both sets of merges, [type - 1] as in Blended32, for the tests to hold one
// against the other.
void (*const PortableBlendMerges32[6])(PlumeState&, int32_t, int32_t) = {
    &ResolveBlend32Portable<OpBlend, true>,     &ResolveBlend32Portable<OpMultiply, true>,
    &ResolveBlend32Portable<OpScreen, true>,    &ResolveBlend32Portable<OpBlend, false>,
    &ResolveBlend32Portable<OpMultiply, false>, &ResolveBlend32Portable<OpScreen, false>};
#if defined(__SSE2__)
void (*const LaneBlendMerges32[6])(PlumeState&, int32_t, int32_t) = {
    &ResolveBlend32Lanes<OpBlend, true>,     &ResolveBlend32Lanes<OpMultiply, true>,
    &ResolveBlend32Lanes<OpScreen, true>,    &ResolveBlend32Lanes<OpBlend, false>,
    &ResolveBlend32Lanes<OpMultiply, false>, &ResolveBlend32Lanes<OpScreen, false>};
#endif
