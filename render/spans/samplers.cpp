// The 108 span samplers and the mask stage: one loop per family, templated on
// the edge rule and the texel fetch; takes the fill state of bitmapfill.h and
// hands on 32-bit pixels for the output stages of spans/bitmapoutput.cpp.
#include "render/spans/samplers.h"

#include "render/tiledimage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t One = int64_t(1) << 32; // 1.0 in 32.32

// ---------------------------------------------------------------- fetches
// Each turns the texel at column col of an image row into a pixel; prev is
// the output pixel being replaced (only the 32-bit fetch keeps its top byte).

struct FetchPalette1 {
    const uint32_t* pal;
    explicit FetchPalette1(const BitmapFillState& fill) : pal(fill.SourcePalette) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const {
        return pal[(row[col >> 3] >> (7 - (col & 7))) & 1];
    }
};
struct FetchPalette4 {
    const uint32_t* pal;
    explicit FetchPalette4(const BitmapFillState& fill) : pal(fill.SourcePalette) {}
    // Even columns in the high nibble: shift by 4 for even, 0 for odd.
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const {
        return pal[(row[col >> 1] >> ((~col & 1) << 2)) & 15];
    }
};
struct FetchPalette8 {
    const uint32_t* pal;
    explicit FetchPalette8(const BitmapFillState& fill) : pal(fill.SourcePalette) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const { return pal[row[col]]; }
};
struct Fetch16 {
    const uint32_t (*w)[32];
    explicit Fetch16(const BitmapFillState& fill) : w(fill.fiveWords) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const {
        uint16_t t;
        std::memcpy(&t, row + 2 * col, 2);
        return w[0][t & 31] | w[1][(t >> 5) & 31] | w[2][(t >> 10) & 31];
    }
};
struct Fetch24 {
    const uint32_t (*w)[256];
    explicit Fetch24(const BitmapFillState& fill) : w(fill.channelWords) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const {
        const uint8_t* p = row + 3 * col;
        return w[0][p[0]] | w[1][p[1]] | w[2][p[2]];
    }
};
struct Fetch32 {
    const uint32_t (*w)[256];
    explicit Fetch32(const BitmapFillState& fill) : w(fill.channelWords) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t prev) const {
        const uint8_t* p = row + 4 * col;
        return (prev & 0xFF000000u) | w[0][p[0]] | w[1][p[1]] | w[2][p[2]];
    }
};
struct FetchPlanes {
    const uint8_t (*t)[256];
    explicit FetchPlanes(const BitmapFillState& fill) : t(fill.ChannelTables) {}
    static uint32_t Ink(int v) { return v > 0 ? static_cast<uint32_t>(v) : 0; }
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const {
        const uint8_t* p = row + 4 * col; // cyan, magenta, yellow, black
        const int k = t[3][p[3]];
        return Ink(255 - t[2][p[2]] - k) | Ink(255 - t[1][p[1]] - k) << 8 | Ink(255 - t[0][p[0]] - k) << 16;
    }
};
struct FetchAlpha32 {
    const uint32_t (*w)[256];
    explicit FetchAlpha32(const BitmapFillState& fill) : w(fill.channelWords) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const {
        const uint8_t* p = row + 4 * col;
        return w[0][p[0]] | w[1][p[1]] | w[2][p[2]] | w[3][p[3]];
    }
};
// The mask stage's fetch: only the fourth byte, TA of the mask byte.
struct FetchMask {
    const uint32_t* a;
    explicit FetchMask(const BitmapFillState& fill) : a(fill.channelWords[3]) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t) const { return a[row[col]]; }
};

// Tiled copies: the texel already 32-bit, only the channel tables left.
template <int Fetch> struct FetchTiled {
    const uint32_t (*w)[256];
    explicit FetchTiled(const BitmapFillState& fill) : w(fill.channelWords) {}
    uint32_t operator()(const uint8_t* row, int32_t col, uint32_t prev) const {
        const uint32_t t = TiledTexel(reinterpret_cast<const uint32_t*>(row), col);
        const uint32_t c = w[0][t & 0xFF] | w[1][(t >> 8) & 0xFF] | w[2][(t >> 16) & 0xFF];
        if constexpr (Fetch == TiledKeepFourth)
            return (prev & 0xFF000000u) | c;
        else if constexpr (Fetch == TiledAlpha)
            return c | w[3][t >> 24];
        else
            return c;
    }
};
// Template keys of the tiled fetches, past the source formats.
constexpr int TiledFormatBase = 100;

template <int Format> struct FetchFor;
template <> struct FetchFor<TiledFormatBase + TiledKeepFourth> : FetchTiled<TiledKeepFourth> {
    using FetchTiled<TiledKeepFourth>::FetchTiled;
};
template <> struct FetchFor<TiledFormatBase + TiledAlpha> : FetchTiled<TiledAlpha> {
    using FetchTiled<TiledAlpha>::FetchTiled;
};
template <> struct FetchFor<TiledFormatBase + TiledZeroFourth> : FetchTiled<TiledZeroFourth> {
    using FetchTiled<TiledZeroFourth>::FetchTiled;
};
template <> struct FetchFor<Source1Bit> : FetchPalette1 { using FetchPalette1::FetchPalette1; };
template <> struct FetchFor<Source4Bit> : FetchPalette4 { using FetchPalette4::FetchPalette4; };
template <> struct FetchFor<Source8Bit> : FetchPalette8 { using FetchPalette8::FetchPalette8; };
template <> struct FetchFor<Source16Bit> : Fetch16 { using Fetch16::Fetch16; };
template <> struct FetchFor<Source24Bit> : Fetch24 { using Fetch24::Fetch24; };
template <> struct FetchFor<Source32Bit> : Fetch32 { using Fetch32::Fetch32; };
template <> struct FetchFor<SourcePlanes> : FetchPlanes { using FetchPlanes::FetchPlanes; };
template <> struct FetchFor<SourceAlpha32> : FetchAlpha32 { using FetchAlpha32::FetchAlpha32; };

// What every edge rule needs of its image.
struct EdgeImage {
    const uint8_t* const* rows;
    int32_t W, H;
    uint32_t border;
    int32_t brick;
};

// ---------------------------------------------------------------- index rules
// Shared by both families: the texel for whole indices under clamp and border.

template <class Fetch>
inline uint32_t ReadClamped(const EdgeImage& im, int32_t iu, int32_t iv, const Fetch& f, uint32_t prev) {
    // One unsigned compare covers both sides; only the out-of-range path looks at the sign.
    const uint8_t* row = static_cast<uint32_t>(iv) < static_cast<uint32_t>(im.H)
                             ? im.rows[iv]
                             : im.rows[iv < 0 ? 0 : im.H - 1];
    int32_t col = static_cast<uint32_t>(iu) < static_cast<uint32_t>(im.W) ? iu : (iu < 0 ? 0 : im.W - 1);
    return f(row, col, prev);
}

template <class Fetch>
inline uint32_t ReadBordered(const EdgeImage& im, int32_t iu, int32_t iv, const Fetch& f, uint32_t prev) {
    if (static_cast<uint32_t>(iu) >= static_cast<uint32_t>(im.W) ||
        static_cast<uint32_t>(iv) >= static_cast<uint32_t>(im.H))
        return im.border;
    return f(im.rows[iv], iu, prev);
}

inline int32_t IndexOf(int64_t coordinate) {
    return static_cast<int32_t>(coordinate >> 32);
}

// ---------------------------------------------------------------- affine edges
// fix() brings the coordinates of the pixel about to be sampled into range
// (after the canonical start, one correction is enough because the steps are
// reduced below the period); read() fetches; the loop adds du, dv.

struct AffineClamp {
    EdgeImage im;
    int64_t du, dv;
    void fix(int64_t&, int64_t&) {}
    template <class F> uint32_t read(int64_t u, int64_t v, const F& f, uint32_t prev) const {
        return ReadClamped(im, IndexOf(u), IndexOf(v), f, prev);
    }
};

struct AffineBorder {
    EdgeImage im;
    int64_t du, dv;
    void fix(int64_t&, int64_t&) {}
    template <class F> uint32_t read(int64_t u, int64_t v, const F& f, uint32_t prev) const {
        return ReadBordered(im, IndexOf(u), IndexOf(v), f, prev);
    }
};

// Once-per-step correction into [0, size): subtract the size, and if that
// went negative the coordinate had left below 0, so add twice the size.
inline void Wrap(int64_t& c, int32_t size) {
    if (static_cast<uint32_t>(IndexOf(c)) >= static_cast<uint32_t>(size)) {
        c -= size * One;
        if (c < 0) c += 2 * size * One;
    }
}

struct AffineRepeat {
    EdgeImage im;
    int64_t du, dv;
    void fix(int64_t& u, int64_t& v) {
        Wrap(u, im.W);
        Wrap(v, im.H);
    }
    template <class F> uint32_t read(int64_t u, int64_t v, const F& f, uint32_t prev) const {
        return f(im.rows[IndexOf(v)], IndexOf(u), prev);
    }
};

// Leaving [0, size) reflects: ~c = -c - 2^-32 mirrors about 0 exactly on the
// 32.32 grid (plus 2 size mirrors about size), and the walk turns round.
inline void Reflect(int64_t& c, int64_t& d, int32_t size) {
    if (static_cast<uint32_t>(IndexOf(c)) >= static_cast<uint32_t>(size)) {
        c = ~c;
        if (c < 0) c += 2 * size * One;
        d = -d;
    }
}

struct AffineMirror {
    EdgeImage im;
    int64_t du, dv;
    void fix(int64_t& u, int64_t& v) {
        Reflect(u, du, im.W);
        Reflect(v, dv, im.H);
    }
    template <class F> uint32_t read(int64_t u, int64_t v, const F& f, uint32_t prev) const {
        return f(im.rows[IndexOf(v)], IndexOf(u), prev);
    }
};

// Brick: crossing a period of the leading axis shifts the other by -offset
// going forward (+offset going back) before that one is wrapped.
inline void WrapCarry(int64_t& lead, int32_t size, int64_t& other, int32_t brick) {
    if (static_cast<uint32_t>(IndexOf(lead)) >= static_cast<uint32_t>(size)) {
        lead -= size * One;
        other -= brick * One;
        if (lead < 0) {
            lead += 2 * size * One;
            other += 2 * brick * One;
        }
    }
}

struct AffineBrickRows {
    EdgeImage im;
    int64_t du, dv;
    void fix(int64_t& u, int64_t& v) {
        WrapCarry(v, im.H, u, im.brick);
        Wrap(u, im.W);
    }
    template <class F> uint32_t read(int64_t u, int64_t v, const F& f, uint32_t prev) const {
        return f(im.rows[IndexOf(v)], IndexOf(u), prev);
    }
};

struct AffineBrickColumns {
    EdgeImage im;
    int64_t du, dv;
    void fix(int64_t& u, int64_t& v) {
        WrapCarry(u, im.W, v, im.brick);
        Wrap(v, im.H);
    }
    template <class F> uint32_t read(int64_t u, int64_t v, const F& f, uint32_t prev) const {
        return f(im.rows[IndexOf(v)], IndexOf(u), prev);
    }
};

template <int Mode> struct AffineEdgeFor;
template <> struct AffineEdgeFor<SampleClamp> : AffineClamp {};
template <> struct AffineEdgeFor<SampleBorder> : AffineBorder {};
template <> struct AffineEdgeFor<SampleRepeat> : AffineRepeat {};
template <> struct AffineEdgeFor<SampleMirror> : AffineMirror {};
template <> struct AffineEdgeFor<SampleBrickRows> : AffineBrickRows {};
template <> struct AffineEdgeFor<SampleBrickColumns> : AffineBrickColumns {};

EdgeImage FillImage(const BitmapFillState& s) {
    return {s.SourceRows, s.W, s.H, s.TintColour, s.walk.brick};
}

// The affine loop. Writes (or, for the mask stage, merges into) out[0..n).
template <int Mode, class Fetch, bool Merge>
inline void AffineLoop(const BitmapFillState& fill, const AffineWalk& w, const EdgeImage& im, int32_t x0,
                       int32_t x1, uint32_t* out) {
    Wide su, sv;
    WalkSpanStart(w, x0, su, sv);
    CanonicalStart(Mode, w, su, sv);
    // Clamp and border wrap modulo 2^64 like the additions below; the
    // repeating modes are already inside their cell.
    int64_t u = static_cast<int64_t>(static_cast<uint64_t>(su));
    int64_t v = static_cast<int64_t>(static_cast<uint64_t>(sv));
    AffineEdgeFor<Mode> e{{im, w.stepU, w.stepV}};
    const Fetch f{fill};
    const int32_t n = x1 - x0;
    for (int32_t i = 0; i < n; ++i) {
        e.fix(u, v);
        if constexpr (Merge)
            out[i] = (out[i] & 0x00FFFFFFu) | (e.read(u, v, f, 0) & 0xFF000000u);
        else
            out[i] = e.read(u, v, f, out[i]);
        u = static_cast<int64_t>(static_cast<uint64_t>(u) + static_cast<uint64_t>(e.du));
        v = static_cast<int64_t>(static_cast<uint64_t>(v) + static_cast<uint64_t>(e.dv));
    }
}

template <int Mode, int Format, bool RowSteps>
void AffineSpan(const BitmapFillState& fill, int32_t x0, int32_t x1, uint32_t* out) {
    const AffineWalk& w = RowSteps ? fill.rowWalk : fill.walk;
    AffineLoop<Mode, FetchFor<Format>, false>(fill, w, FillImage(fill), x0, x1, out);
}

// ---------------------------------------------------------------- perspective edges
// Work on the rounded indices alone. The repeating rules keep a running tile
// origin per axis; an index that leaves its tile moves the origin by whole
// periods in one division, an exact modulo however far the index jumped.

inline void Retile(int64_t index, int64_t& origin, int64_t period) {
    const int64_t rel = index - origin;
    if (static_cast<uint64_t>(rel) >= static_cast<uint64_t>(period)) origin += FloorDiv(rel, period) * period;
}

struct PerspectiveClamp {
    EdgeImage im;
    template <class F> uint32_t read(int32_t iu, int32_t iv, const F& f, uint32_t prev) {
        return ReadClamped(im, iu, iv, f, prev);
    }
};
struct PerspectiveBorder {
    EdgeImage im;
    template <class F> uint32_t read(int32_t iu, int32_t iv, const F& f, uint32_t prev) {
        return ReadBordered(im, iu, iv, f, prev);
    }
};
struct PerspectiveRepeat {
    EdgeImage im;
    int64_t ou = 0, ov = 0;
    template <class F> uint32_t read(int32_t iu, int32_t iv, const F& f, uint32_t prev) {
        Retile(iu, ou, im.W);
        Retile(iv, ov, im.H);
        return f(im.rows[iv - ov], static_cast<int32_t>(iu - ou), prev);
    }
};
struct PerspectiveMirror {
    EdgeImage im;
    int64_t ou = 0, ov = 0;
    static int32_t Fold(int64_t e, int32_t size) {
        return static_cast<int32_t>(e < size ? e : 2 * size - 1 - e);
    }
    template <class F> uint32_t read(int32_t iu, int32_t iv, const F& f, uint32_t prev) {
        Retile(iu, ou, 2 * int64_t(im.W));
        Retile(iv, ov, 2 * int64_t(im.H));
        return f(im.rows[Fold(iv - ov, im.H)], Fold(iu - ou, im.W), prev);
    }
};
// Every period the leading origin moves carries the other origin by the
// offset, so the other index is taken relative to a shifted tile.
inline void RetileCarry(int64_t lead, int64_t& leadOrigin, int32_t size, int64_t& otherOrigin,
                        int32_t brick) {
    const int64_t rel = lead - leadOrigin;
    if (static_cast<uint64_t>(rel) >= static_cast<uint64_t>(size)) {
        const int64_t k = FloorDiv<int64_t>(rel, size);
        leadOrigin += k * size;
        otherOrigin += k * brick;
    }
}
struct PerspectiveBrickRows {
    EdgeImage im;
    int64_t ou = 0, ov = 0;
    template <class F> uint32_t read(int32_t iu, int32_t iv, const F& f, uint32_t prev) {
        RetileCarry(iv, ov, im.H, ou, im.brick);
        Retile(iu, ou, im.W);
        return f(im.rows[iv - ov], static_cast<int32_t>(iu - ou), prev);
    }
};
struct PerspectiveBrickColumns {
    EdgeImage im;
    int64_t ou = 0, ov = 0;
    template <class F> uint32_t read(int32_t iu, int32_t iv, const F& f, uint32_t prev) {
        RetileCarry(iu, ou, im.W, ov, im.brick);
        Retile(iv, ov, im.H);
        return f(im.rows[iv - ov], static_cast<int32_t>(iu - ou), prev);
    }
};

template <int Mode> struct PerspectiveEdgeFor;
template <> struct PerspectiveEdgeFor<SampleClamp> : PerspectiveClamp {};
template <> struct PerspectiveEdgeFor<SampleBorder> : PerspectiveBorder {};
template <> struct PerspectiveEdgeFor<SampleRepeat> : PerspectiveRepeat {};
template <> struct PerspectiveEdgeFor<SampleMirror> : PerspectiveMirror {};
template <> struct PerspectiveEdgeFor<SampleBrickRows> : PerspectiveBrickRows {};
template <> struct PerspectiveEdgeFor<SampleBrickColumns> : PerspectiveBrickColumns {};

// Spans of tiled pictures at least this long ask for the texels of the row
// RowsAhead rows further on while they sample their own, so the lines of the
// next tile row are on their way before that row needs them. Shorter spans
// (small, far faces) gain nothing for the extra work per pixel.
constexpr int32_t PrefetchSpan = 256;
constexpr double RowsAhead = 4;

struct NoPrefetch {
    void Touch(double, double) {}
};
// Where row y + RowsAhead samples, as an offset from this row's u and v,
// taken exactly at the span's two ends and straight between them: near
// enough to name the right cache line, and never read, only prefetched.
struct RowAheadPrefetch {
    const uint8_t* const* rows;
    int32_t lastU, lastV;
    double ou, ov, su, sv;
    RowAheadPrefetch(const BitmapFillState& s, const EdgeImage& im, int32_t x0, int32_t x1)
        : rows(im.rows), lastU(im.W - 1), lastV(im.H - 1) {
        const double S = s.rowN, T = s.rowM, D = s.rowD;
        const double S2 = S + RowsAhead * s.Wb, T2 = T + RowsAhead * s.He, D2 = D + RowsAhead * s.K;
        const double xa = x0, xb = x1 - 1;
        const double ua = S2 / (xa + D2) - S / (xa + D), ub = S2 / (xb + D2) - S / (xb + D);
        const double va = T2 / (xa + D2) - T / (xa + D), vb = T2 / (xb + D2) - T / (xb + D);
        su = (ub - ua) / (xb - xa);
        sv = (vb - va) / (xb - xa);
        ou = ua + s.Wa;
        ov = va + s.Hd;
    }
    // a and av are this pixel's u and v terms (A and A r); wild values near
    // the mapping's pole clamp into the picture. Once per pixel, so inline
    // whatever the compiler thinks of the loop's size.
    [[gnu::always_inline]] void Touch(double a, double av) {
        const int32_t pu = std::clamp(RoundToIndex(a + ou), 0, lastU);
        const int32_t pv = std::clamp(RoundToIndex(av + ov), 0, lastV);
        __builtin_prefetch(rows[pv] + 4 * TiledColumn(pu));
        ou += su;
        ov += sv;
    }
};

// The perspective loop: u(x) = U0 + S / (x + D), v(x) = V0 + T / (x + D).
// With t = 1/S the quotient S / (x + D) is 1 / B for B = t (x + D), which
// grows by t per pixel: one exact division for the first pixel, then one
// Newton step per pixel keeps A close to 1 / B.
template <int Mode, int Format, class Prefetch>
inline void PerspectiveLoop(const BitmapFillState& s, int32_t x0, int32_t x1, uint32_t* out,
                            PerspectiveEdgeFor<Mode> e, Prefetch prefetch) {
    const double U0 = s.Wa, V0 = s.Hd;
    const double S = s.rowN, T = s.rowM, D = s.rowD;
    const double t = std::fabs(S) < 1e-8 ? 1.0 : 1.0 / S; // below 1e-8 the division is skipped
    const double r = t * T;
    double B = t * (D + x0);
    double A = 1.0 / B;
    const FetchFor<Format> f{s};
    const int32_t n = x1 - x0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t iu = RoundToIndex(A + U0);
        const int32_t iv = RoundToIndex(A * r + V0);
        prefetch.Touch(A, A * r);
        B += t;
        A = A * (2.0 - A * B);
        out[i] = e.read(iu, iv, f, out[i]);
    }
}

template <int Mode, int Format>
void PerspectiveSpan(const BitmapFillState& fill, int32_t x0, int32_t x1, uint32_t* out) {
    const PerspectiveEdgeFor<Mode> e{{FillImage(fill)}};
    if constexpr (Format >= TiledFormatBase) {
        if (x1 - x0 >= PrefetchSpan) {
            PerspectiveLoop<Mode, Format>(fill, x0, x1, out, e, RowAheadPrefetch(fill, e.im, x0, x1));
            return;
        }
    }
    PerspectiveLoop<Mode, Format>(fill, x0, x1, out, e, NoPrefetch{});
}

// ---------------------------------------------------------------- mask stage

template <int Mode, bool RowSteps>
void MaskSpan(const BitmapFillState& fill, int32_t x0, int32_t x1, uint32_t* out) {
    fill.maskColour(fill, x0, x1, out);
    const BitmapFillState& s = fill;
    const AffineWalk& w = s.maskWalk;
    (void)RowSteps; // the mask keeps its own increments whatever the fill kind
    const EdgeImage im{s.maskRows, w.W, w.H, s.TintColour, w.brick};
    AffineLoop<Mode, FetchMask, true>(fill, w, im, x0, x1, out);
}

// ---------------------------------------------------------------- tables

template <int Mode, int Format> constexpr AffineSamplerPair Affine() {
    if constexpr (Format == SourceMask)
        return {&MaskSpan<Mode, false>, &MaskSpan<Mode, true>, Mode, Format};
    else
        return {&AffineSpan<Mode, Format, false>, &AffineSpan<Mode, Format, true>, Mode, Format};
}

template <int Mode, int Format> constexpr PerspectiveSamplerEntry Perspective() {
    if constexpr (Format == SourceMask)
        return {&MaskSpan<Mode, false>, Mode, Format};
    else
        return {&PerspectiveSpan<Mode, Format>, Mode, Format};
}

template <class Entry, size_t N> constexpr bool SlotsInOrder(const Entry (&table)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (SamplerSlot(table[i].mode, table[i].format) != static_cast<int32_t>(i)) return false;
    return N == SamplerCount;
}

} // namespace

#define PAVO_FORMATS(Make, Mode)                                                                             \
    Make<Mode, Source1Bit>(), Make<Mode, Source4Bit>(), Make<Mode, Source8Bit>(), Make<Mode, Source16Bit>(), \
        Make<Mode, Source24Bit>(), Make<Mode, Source32Bit>(), Make<Mode, SourcePlanes>(),                    \
        Make<Mode, SourceAlpha32>(), Make<Mode, SourceMask>()

constexpr AffineSamplerPair AffineSamplers[SamplerCount] = {
    PAVO_FORMATS(Affine, SampleClamp),     PAVO_FORMATS(Affine, SampleBorder),
    PAVO_FORMATS(Affine, SampleRepeat),    PAVO_FORMATS(Affine, SampleMirror),
    PAVO_FORMATS(Affine, SampleBrickRows), PAVO_FORMATS(Affine, SampleBrickColumns),
};

constexpr PerspectiveSamplerEntry PerspectiveSamplers[SamplerCount] = {
    PAVO_FORMATS(Perspective, SampleClamp),     PAVO_FORMATS(Perspective, SampleBorder),
    PAVO_FORMATS(Perspective, SampleRepeat),    PAVO_FORMATS(Perspective, SampleMirror),
    PAVO_FORMATS(Perspective, SampleBrickRows), PAVO_FORMATS(Perspective, SampleBrickColumns),
};

#undef PAVO_FORMATS

#define PAVO_TILED(Make, Mode)                                                                               \
    Make<Mode, TiledFormatBase + TiledKeepFourth>(), Make<Mode, TiledFormatBase + TiledAlpha>(),             \
        Make<Mode, TiledFormatBase + TiledZeroFourth>()

namespace {
template <int Mode, int Format> constexpr Sampler TiledPerspective() {
    return &PerspectiveSpan<Mode, Format>;
}
} // namespace

constexpr AffineSamplerPair TiledAffineSamplers[TiledSamplerCount] = {
    PAVO_TILED(Affine, SampleClamp),     PAVO_TILED(Affine, SampleBorder),
    PAVO_TILED(Affine, SampleRepeat),    PAVO_TILED(Affine, SampleMirror),
    PAVO_TILED(Affine, SampleBrickRows), PAVO_TILED(Affine, SampleBrickColumns),
};

constexpr Sampler TiledPerspectiveSamplers[TiledSamplerCount] = {
    PAVO_TILED(TiledPerspective, SampleClamp),     PAVO_TILED(TiledPerspective, SampleBorder),
    PAVO_TILED(TiledPerspective, SampleRepeat),    PAVO_TILED(TiledPerspective, SampleMirror),
    PAVO_TILED(TiledPerspective, SampleBrickRows), PAVO_TILED(TiledPerspective, SampleBrickColumns),
};

#undef PAVO_TILED

// SamplerIndex = mode x 9 + format must land on the loop built for that pair.
static_assert(SlotsInOrder(AffineSamplers));
static_assert(SlotsInOrder(PerspectiveSamplers));

// ---------------------------------------------------------------- start values

void CanonicalStart(int32_t mode, const AffineWalk& w, Wide& u, Wide& v) {
    const Wide PW = static_cast<Wide>(w.W) << 32, PH = static_cast<Wide>(w.H) << 32;
    switch (mode) {
    case SampleRepeat:
        u = FloorMod(u, PW);
        v = FloorMod(v, PH);
        break;
    case SampleMirror:
        u = FloorMod(u, 2 * PW);
        v = FloorMod(v, 2 * PH);
        break;
    case SampleBrickRows: {
        // Only the count of periods modulo W matters to the shifted u.
        Wide k = FloorDiv(v, PH);
        v -= k * PH;
        u = FloorMod(u - FloorMod(k, static_cast<Wide>(w.W)) * (static_cast<Wide>(w.brick) << 32), PW);
        break;
    }
    case SampleBrickColumns: {
        Wide k = FloorDiv(u, PW);
        u -= k * PW;
        v = FloorMod(v - FloorMod(k, static_cast<Wide>(w.H)) * (static_cast<Wide>(w.brick) << 32), PH);
        break;
    }
    default:
        break;
    }
}
