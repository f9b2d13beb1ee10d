// Coverage merges: take CoverageRow (0..25 per pixel) and either the flat
// colour or the pixels a fill rendered into ScratchRow, and weight them into
// the target row at every depth.
#include "render/blendtables.h"
#include "render/colourspans.h"
#include "render/palette.h"
#include "render/pipeline.h"
#include "render/pixellanes.h"

#include <cstring>

namespace {

constexpr uint32_t FullCoverage4 = 0x19191919; // four pixels at 25

// Walks [x0, x1) of CoverageRow, whole groups of four pixels at a time
// through runs of 0 and of 25, which an op takes as one FullRun. The end is
// tested rather than marked with a sentinel byte: a byte store followed by a
// four-byte load over it stalls store forwarding, which cost more than the
// test on short rows.
// Ops that can weigh a whole group of four pixels whose coverage is mixed
// take it in one go; the others see it a pixel at a time.
template <typename Op>
concept GroupOp = requires(Op& op) {
    op.Group(int32_t{0}, uint32_t{0});
};

template <typename Op> inline void MergeRange(int32_t x0, int32_t x1, Op& op) {
    const uint8_t* cov = op.st.coverageRow;
    auto groupAt = [cov](int32_t x) {
        uint32_t g;
        std::memcpy(&g, cov + x, 4);
        return g;
    };
    for (int32_t x = x0; x < x1;) {
        if (x1 - x >= 4) {
            const uint32_t group = groupAt(x);
            if (group == 0) {
                do
                    x += 4;
                while (x1 - x >= 4 && groupAt(x) == 0);
                continue;
            }
            if (group == FullCoverage4) {
                const int32_t start = x;
                do
                    x += 4;
                while (x1 - x >= 4 && groupAt(x) == FullCoverage4);
                op.FullRun(start, x);
                continue;
            }
            if constexpr (GroupOp<Op>) {
                op.Group(x, group);
                x += 4;
                continue;
            }
        }
        const int k = cov[x];
        if (k == 25)
            op.FullRun(x, x + 1);
        else if (k != 0)
            op.Partial(x, k);
        ++x;
    }
}

// The row loop's known whole run is taken without looking at its bytes.
template <typename Op> inline void MergeCoverage(int32_t x0, int32_t x1, Op& op) {
    const int32_t a = op.st.row.fullX0, b = op.st.row.fullX1;
    if (a < b && x0 <= a && b <= x1) {
        MergeRange(x0, a, op);
        op.FullRun(a, b);
        MergeRange(b, x1, op);
        return;
    }
    MergeRange(x0, x1, op);
}

// ---- 32-bit ----

// Applies f(channel, d) to blue, green and red of the pixel at px with one
// load and one store: byte stores through px could alias the op's own
// members and force them to be reloaded after every channel.
template <typename F> inline void PerChannel(uint8_t* px, F f) {
    uint32_t v;
    std::memcpy(&v, px, 4);
    const uint32_t out = (v & 0xFF000000) | static_cast<uint32_t>(f(0, static_cast<int>(v & 0xFF))) |
                         static_cast<uint32_t>(f(1, static_cast<int>((v >> 8) & 0xFF))) << 8 |
                         static_cast<uint32_t>(f(2, static_cast<int>((v >> 16) & 0xFF))) << 16;
    std::memcpy(px, &out, 4);
}

// out = d - CBT[k][d - s] on blue, green and red, the fourth byte kept.
// Computed in lanes (pixellanes.h) rather than looked up, where SSE2 is
// there. k = 0 gives d and k = 25 gives s exactly, on every channel, so a
// group of four weighs its pixels alike whatever their coverage.
#if defined(__SSE2__)
// A pixel (or its weight) spread over the four 16-bit lanes of one pixel.
inline __m128i PixelLanes(uint32_t v) {
    return lanes::Low(_mm_cvtsi32_si128(static_cast<int>(v)));
}
inline uint32_t LanesPixel(__m128i v) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// The four coverage bytes of a group, each repeated over the four 16-bit
// lanes of its pixel: pixels 0 and 1 in lo, 2 and 3 in hi.
struct GroupLanes {
    __m128i lo, hi;
    explicit GroupLanes(uint32_t group) {
        const __m128i k = PixelLanes(group);
        const __m128i pairs = _mm_unpacklo_epi16(k, k);
        lo = _mm_unpacklo_epi32(pairs, pairs);
        hi = _mm_unpackhi_epi32(pairs, pairs);
    }
};

// The fourth bytes a merge keeps from the target: all of them but those of
// fully covered pixels, which take the source pixel whole, as a full run does.
inline __m128i KeptFourthBytes(uint32_t group) {
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(group));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);
    return _mm_andnot_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(25)), lanes::FourthBytes());
}

// The four pixels at px weighed towards the four pixels of src by the
// coverage bytes of group.
inline void WeighGroup(uint8_t* px, __m128i src, uint32_t group) {
    const __m128i d = lanes::Load4(px);
    const GroupLanes k(group);
    const __m128i out = _mm_packus_epi16(lanes::Towards<25>(lanes::Low(d), lanes::Low(src), k.lo),
                                         lanes::Towards<25>(lanes::High(d), lanes::High(src), k.hi));
    lanes::Store4(px, lanes::KeepFourth(out, d, KeptFourthBytes(group)));
}
#endif

inline void WeighPixel(uint8_t* px, uint32_t source, int k) {
    uint32_t dv;
    std::memcpy(&dv, px, 4);
#if defined(__SSE2__)
    const uint32_t o = LanesPixel(
        lanes::Towards<25>(PixelLanes(dv), PixelLanes(source), _mm_set1_epi16(static_cast<short>(k))));
    const uint32_t result = (dv & 0xFF000000) | (o & 0x00FFFFFF);
    std::memcpy(px, &result, 4);
#else
    const int16_t* cbt = CoverageRowOf(k);
    PerChannel(px, [=](int ch, int d) {
        return static_cast<uint8_t>(d - cbt[d - static_cast<int>((source >> (8 * ch)) & 0xFF)]);
    });
#endif
}

// What every merge works on: the drawing state and the target row.
struct OpBase {
    PlumeState& st;
    uint8_t* row;
    explicit OpBase(PlumeState& s) : st(s), row(s.row.row) {}
};

struct Flat32 : OpBase {
    using OpBase::OpBase;
    uint32_t p = st.ditherPattern[st.row.y & 3];
    void FullRun(int32_t x0, int32_t x1) { FillWords(row + 4 * x0, p, static_cast<size_t>(x1 - x0)); }
    void Partial(int32_t x, int k) { WeighPixel(row + 4 * x, p, k); }
#if defined(__SSE2__)
    void Group(int32_t x, uint32_t group) {
        WeighGroup(row + 4 * x, _mm_set1_epi32(static_cast<int>(p)), group);
    }
#endif
};

struct Generic32 : OpBase {
    using OpBase::OpBase;
    void FullRun(int32_t x0, int32_t x1) {
        std::memcpy(row + 4 * x0, st.scratchRow + 4 * x0, 4 * static_cast<size_t>(x1 - x0));
    }
    void Partial(int32_t x, int k) {
        uint32_t sv;
        std::memcpy(&sv, st.scratchRow + 4 * x, 4);
        WeighPixel(row + 4 * x, sv, k);
    }
#if defined(__SSE2__)
    void Group(int32_t x, uint32_t group) {
        WeighGroup(row + 4 * x, lanes::Load4(st.scratchRow + 4 * x), group);
    }
#endif
};

// Colour channels in pixel order (blue, green, red) and alpha.
struct TransparentColour : OpBase {
    int c[3];
    int alpha;
    explicit TransparentColour(PlumeState& s) : OpBase(s) {
        const uint32_t w = st.colourWord;
        c[0] = (w >> 16) & 0xFF;
        c[1] = (w >> 8) & 0xFF;
        c[2] = w & 0xFF;
        alpha = static_cast<int>(w >> 24);
    }
};

// o = CBT[k][255 - a]; out = d - BT[o][d - c], the fourth byte kept.
#if defined(__SSE2__)
// Both tables computed in lanes: o = floor((k (255 - a) + 12) / 25) needs
// no sign, since 255 - a >= 0.
struct Blend32 : TransparentColour {
    using TransparentColour::TransparentColour;
    const __m128i colour =
        _mm_unpacklo_epi64(PixelLanes(st.ditherPattern[0]), PixelLanes(st.ditherPattern[0]));
    const __m128i strength = _mm_set1_epi16(static_cast<short>(255 - alpha));
    __m128i Strengths(__m128i k) const {
        return lanes::Divide25(_mm_add_epi16(_mm_mullo_epi16(k, strength), _mm_set1_epi16(12)));
    }
    void FullRun(int32_t x0, int32_t x1) {
        BlendRun32(row + 4 * x0, x1 - x0, 255 - alpha, st.ditherPattern[0]);
    }
    void Partial(int32_t x, int k) {
        uint32_t dv;
        std::memcpy(&dv, row + 4 * x, 4);
        const __m128i o = Strengths(_mm_set1_epi16(static_cast<short>(k)));
        const uint32_t out = LanesPixel(lanes::Towards<255>(PixelLanes(dv), colour, o));
        const uint32_t result = (dv & 0xFF000000) | (out & 0x00FFFFFF);
        std::memcpy(row + 4 * x, &result, 4);
    }
    void Group(int32_t x, uint32_t group) {
        const __m128i d = lanes::Load4(row + 4 * x);
        const GroupLanes k(group);
        const __m128i out = _mm_packus_epi16(lanes::Towards<255>(lanes::Low(d), colour, Strengths(k.lo)),
                                             lanes::Towards<255>(lanes::High(d), colour, Strengths(k.hi)));
        lanes::Store4(row + 4 * x, lanes::KeepFourth(out, d, lanes::FourthBytes()));
    }
};
#else
struct Blend32 : TransparentColour {
    const int16_t* bt[26];
    explicit Blend32(PlumeState& s) : TransparentColour(s) {
        for (int k = 0; k <= 25; ++k)
            bt[k] = BlendRow(CBT(k, 255 - alpha));
    }
    void FullRun(int32_t x0, int32_t x1) {
        BlendRun32(row + 4 * x0, x1 - x0, 255 - alpha, st.ditherPattern[0]);
    }
    void Partial(int32_t x, int k) {
        const int16_t* b = bt[k];
        const int* colour = c;
        PerChannel(row + 4 * x, [=](int ch, int d) { return static_cast<uint8_t>(d - b[d - colour[ch]]); });
    }
};
#endif

// m = BT[255 - a][255 - c] per span; out = d - CBT[k][BT[m][d]].
struct Multiply32 : TransparentColour {
    const int16_t* bm[3];
    explicit Multiply32(PlumeState& s) : TransparentColour(s) {
        for (int ch = 0; ch < 3; ++ch)
            bm[ch] = BlendRow(BT(255 - alpha, 255 - c[ch]));
    }
    void FullRun(int32_t x0, int32_t x1) {
        for (int32_t x = x0; x < x1; ++x)
            Partial(x, 25);
    }
    void Partial(int32_t x, int k) {
        const int16_t* cbt = CoverageRowOf(k);
        const int16_t* const* m = bm;
        PerChannel(row + 4 * x, [=](int ch, int d) { return static_cast<uint8_t>(d - cbt[m[ch][d]]); });
    }
};

// s = BT[255 - a][c] per span; out = d + CBT[k][BT[s][255 - d]].
struct Screen32 : TransparentColour {
    const int16_t* bs[3];
    explicit Screen32(PlumeState& s) : TransparentColour(s) {
        for (int ch = 0; ch < 3; ++ch)
            bs[ch] = BlendRow(BT(255 - alpha, c[ch]));
    }
    void FullRun(int32_t x0, int32_t x1) {
        for (int32_t x = x0; x < x1; ++x)
            Partial(x, 25);
    }
    void Partial(int32_t x, int k) {
        const int16_t* cbt = CoverageRowOf(k);
        const int16_t* const* sc = bs;
        PerChannel(row + 4 * x,
                   [=](int ch, int d) { return static_cast<uint8_t>(d + cbt[sc[ch][255 - d]]); });
    }
};

// ---- 8-bit: both colours as standard colours, mixed k : 25 - k per
// channel, the sum truncated to 5 bits and looked up in InverseColourMap.

template <bool Flat> struct Merge8 : OpBase {
    using OpBase::OpBase;
    uint32_t p = st.ditherPattern[st.row.y & 3];
    uint8_t Source(int32_t x) const {
        if constexpr (Flat)
            return static_cast<uint8_t>(p >> (8 * (x & 3)));
        else
            return st.scratchRow[x];
    }
    void FullRun(int32_t x0, int32_t x1) {
        if constexpr (Flat)
            FillPatternBytes(row, x0, x1, p);
        else
            std::memcpy(row + x0, st.scratchRow + x0, static_cast<size_t>(x1 - x0));
    }
    void Partial(int32_t x, int k) {
        const PlumeContext& c = st;
        const uint32_t v = AAPaletteBlendTable[k][c.PaletteToStd[Source(x)]] +
                           AAPaletteBlendTable[25 - k][c.PaletteToStd[row[x]]];
        row[x] = c.InverseColourMap[((v >> 15) & 31) | ((v >> 5) & 31) << 5 | ((v >> 25) & 31) << 10];
    }
};

// ---- 16-bit, one instance per Format16 layout.

struct Channel16 {
    int shift, bits;
};
template <int Format> struct Layout16;
template <> struct Layout16<Format565> { static constexpr Channel16 ch[3] = {{11, 5}, {5, 6}, {0, 5}}; };
template <> struct Layout16<Format655> { static constexpr Channel16 ch[3] = {{10, 6}, {5, 5}, {0, 5}}; };
template <> struct Layout16<Format555> { static constexpr Channel16 ch[3] = {{10, 5}, {5, 5}, {0, 5}}; };
template <> struct Layout16<Format664> { static constexpr Channel16 ch[3] = {{10, 6}, {4, 6}, {0, 4}}; };

template <int Format> struct Generic16 : OpBase {
    using OpBase::OpBase;
    void FullRun(int32_t x0, int32_t x1) {
        std::memcpy(row + 2 * x0, st.scratchRow + 2 * x0, 2 * static_cast<size_t>(x1 - x0));
    }
    void Partial(int32_t x, int k) {
        uint16_t d, s;
        std::memcpy(&d, row + 2 * x, 2);
        std::memcpy(&s, st.scratchRow + 2 * x, 2);
        const int16_t* cbt = CoverageRowOf(k);
        uint32_t out = 0;
        for (const Channel16& ch : Layout16<Format>::ch) {
            const int mask = (1 << ch.bits) - 1;
            const int dc = (d >> ch.shift) & mask, sc = (s >> ch.shift) & mask;
            out |= static_cast<uint32_t>(dc - cbt[dc - sc]) << ch.shift;
        }
        const auto o = static_cast<uint16_t>(out);
        std::memcpy(row + 2 * x, &o, 2);
    }
};

// ---- 4-bit: the mix of two display colours, k : 25 - k per channel, then
// the nearest display colour; 26 x 16 x 16 answers built before main.

struct Mix4Table {
    uint8_t mix[26][16][16];
    Mix4Table() {
        for (int k = 0; k <= 25; ++k)
            for (int s = 0; s < 16; ++s)
                for (int d = 0; d < 16; ++d) {
                    const PALETTEENTRY &a = VgaColours[s], &b = VgaColours[d];
                    auto m = [k](int sc, int dc) { return (sc * k + dc * (25 - k) + 12) / 25; };
                    mix[k][s][d] = static_cast<uint8_t>(NearestDisplayColour(
                        m(a.peRed, b.peRed), m(a.peGreen, b.peGreen), m(a.peBlue, b.peBlue)));
                }
    }
};
const Mix4Table Mix4;

struct Generic4 : OpBase {
    using OpBase::OpBase;
    static int Shift(int32_t x) { return (x & 1) ? 0 : 4; } // left pixel in the high nibble
    void Put(int32_t x, int value) {
        uint8_t& b = row[x / 2];
        b = static_cast<uint8_t>((b & ~(0xF << Shift(x))) | value << Shift(x));
    }
    int ScratchAt(int32_t x) const { return (st.scratchRow[x / 2] >> Shift(x)) & 0xF; }
    void FullRun(int32_t x0, int32_t x1) {
        for (int32_t x = x0; x < x1; ++x)
            Put(x, ScratchAt(x));
    }
    void Partial(int32_t x, int k) { Put(x, Mix4.mix[k][ScratchAt(x)][(row[x / 2] >> Shift(x)) & 0xF]); }
};

template <typename Op> void Resolve(PlumeState& st, int32_t x0, int32_t x1) {
    Op op{st};
    MergeCoverage(x0, x1, op);
}

} // namespace

void ResolveFlat8(PlumeState& st, int32_t x0, int32_t x1) {
    Resolve<Merge8<true>>(st, x0, x1);
}
void ResolveFlat32(PlumeState& st, int32_t x0, int32_t x1) {
    Resolve<Flat32>(st, x0, x1);
}
void ResolveGeneric4(PlumeState& st, int32_t x0, int32_t x1) {
    Resolve<Generic4>(st, x0, x1);
}
void ResolveGeneric8(PlumeState& st, int32_t x0, int32_t x1) {
    Resolve<Merge8<false>>(st, x0, x1);
}
void ResolveGeneric32(PlumeState& st, int32_t x0, int32_t x1) {
    Resolve<Generic32>(st, x0, x1);
}
void (*const ResolveGeneric16[Format16Count])(PlumeState&, int32_t, int32_t) = {
    Resolve<Generic16<Format565>>, Resolve<Generic16<Format655>>, Resolve<Generic16<Format555>>,
    Resolve<Generic16<Format664>>};
void (*const TransparentMerges[3])(PlumeState&, int32_t, int32_t) = {Resolve<Blend32>, Resolve<Multiply32>,
                                                                     Resolve<Screen32>};
