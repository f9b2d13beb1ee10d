// Bitmap fills: takes an image header, its pixels, the colour tables and the
// anchor points or corners; hands the samplers the image rows, the colour
// conversion, the mapping and, row by row, the start values they step from.
#include "render/bitmapfill.h"

#include "render/batch.h"
#include "render/pipeline.h"
#include "render/spans/bitmapoutput.h"
#include "render/spans/samplers.h"
#include "render/state.h"
#include "render/tiledimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr std::array<uint8_t, 32> MakeFiveToEight() {
    std::array<uint8_t, 32> t{};
    for (uint32_t c = 0; c < 32; ++c)
        t[c] = FiveBitsRepeated(c);
    return t;
}
} // namespace
constexpr std::array<uint8_t, 32> FiveToEight = MakeFiveToEight();

int64_t SaturateToInt64(double value) {
    if (!(value == value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX; // the double is 2^63
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return std::llround(value);
}

namespace {

constexpr double Two22 = 4194304.0;       // 2^22: f = 2^22 / det keeps the doubles near 32.32 / 1024
constexpr double PixelsPerUnit = 0x1p-30; // translations and products are in 2^-30 pixel

// Transparency types whose alpha comes from the image's fourth byte.
bool AlphaFromImage(int32_t type) {
    return (type >= 1 && type <= 3) || (type >= 7 && type <= 9) || type == 12;
}

// Sources of at most 8 bits per pixel go through SourcePalette.
bool Palettised(int32_t format) {
    return format <= Source8Bit;
}

int32_t BitsPerPixel(int32_t format) {
    static constexpr int32_t Bits[] = {1, 4, 8, 16, 24, 32, 32};
    return Bits[format];
}

// -1 when the header is not an image this renderer can sample.
int32_t SourceFormatOf(const BITMAPINFOHEADER* h) {
    if (h->biPlanes == 4) return h->biBitCount == 32 ? SourcePlanes : -1;
    if (h->biPlanes != 1) return -1;
    switch (h->biBitCount) {
    case 1:
        return Source1Bit;
    case 4:
        return Source4Bit;
    case 8:
        return Source8Bit;
    case 16:
        return Source16Bit;
    case 24:
        return Source24Bit;
    case 32:
        return Source32Bit;
    default:
        return -1;
    }
}

bool SizeAccepted(const BITMAPINFOHEADER* h) {
    return h->biWidth >= 1 && h->biHeight >= 1 && h->biWidth <= MaxSourceSize && h->biHeight <= MaxSourceSize;
}

void BuildRows(const uint8_t** rows, const void* bits, int32_t W, int32_t H, int32_t bpp) {
    const int64_t stride = DibRowBytes(W, bpp);
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    for (int32_t i = 0; i < H; ++i)
        rows[i] = p + i * stride;
}

void BuildSourceRows(BitmapFillState& s) {
    if (s.sourceTiled) {
        for (int32_t v = 0; v < s.H; ++v)
            s.SourceRows[v] = reinterpret_cast<const uint8_t*>(TiledRow(*s.sourceTiled, v));
    } else {
        BuildRows(s.SourceRows, s.sourceBits, s.W, s.H, s.sourceBpp);
    }
}

void BuildMaskRows(BitmapFillState& s) {
    BuildRows(s.maskRows, s.maskBits, s.maskWalk.W, s.maskWalk.H, 8);
}

// The value congruent to x modulo p that lies in [-p/2, p/2): twice x
// brought into [-p, p) by steps of 2p, then halved, so odd sizes keep the
// half exactly.
Wide Symmetric(Wide x, Wide p) {
    return (FloorMod(2 * x + p, 2 * p) - p) / 2;
}

// Reduces a walk's per-pixel steps so that the loops' single correction per
// pixel is enough, without changing the texels reached: repeat and the brick
// axes by their periods, mirror by twice the size (a mirrored image repeats
// only every 2W), and a brick step over a whole period of its leading axis
// moves the other axis by the offset.
void ReduceSteps(int32_t mode, AffineWalk& w) {
    const Wide PW = static_cast<Wide>(w.W) << 32, PH = static_cast<Wide>(w.H) << 32;
    const Wide B = static_cast<Wide>(w.brick) << 32;
    Wide u = w.dudX, v = w.dvdX;
    switch (mode) {
    case SampleRepeat:
        u = Symmetric(u, PW);
        v = Symmetric(v, PH);
        break;
    case SampleMirror:
        u = Symmetric(u, 2 * PW);
        v = Symmetric(v, 2 * PH);
        break;
    case SampleBrickRows: {
        const Wide r = Symmetric(v, PH);
        u = Symmetric(u - FloorMod((v - r) / PH, static_cast<Wide>(w.W)) * B, PW);
        v = r;
        break;
    }
    case SampleBrickColumns: {
        const Wide r = Symmetric(u, PW);
        v = Symmetric(v - FloorMod((u - r) / PW, static_cast<Wide>(w.H)) * B, PH);
        u = r;
        break;
    }
    default:
        break;
    }
    w.stepU = static_cast<int64_t>(u);
    w.stepV = static_cast<int64_t>(v);
}

int32_t ReduceBrick(int32_t mode, int32_t offset, int32_t W, int32_t H) {
    if (mode == SampleBrickRows) return static_cast<int32_t>(Symmetric(offset, W));
    if (mode == SampleBrickColumns) return static_cast<int32_t>(Symmetric(offset, H));
    return 0;
}

// Device position of a user point with 10 fraction bits: the 64-bit
// transform result (2^-30 pixel, wrapping like PlumeTransform) shifted by 20.
void DeviceFixed10(const PlumeMatrix& m, PlumePoint p, int64_t& x, int64_t& y) {
    uint64_t X = static_cast<uint64_t>(static_cast<int64_t>(m.a) * p.x) +
                 static_cast<uint64_t>(static_cast<int64_t>(m.c) * p.y) + static_cast<uint64_t>(m.e);
    uint64_t Y = static_cast<uint64_t>(static_cast<int64_t>(m.b) * p.x) +
                 static_cast<uint64_t>(static_cast<int64_t>(m.d) * p.y) + static_cast<uint64_t>(m.f);
    x = static_cast<int64_t>(X) >> 20;
    y = static_cast<int64_t>(Y) >> 20;
}

// Device pixels of a user point, in doubles (the full transform).
void DeviceDouble(const PlumeMatrix& m, PlumePoint p, double& x, double& y) {
    x = (static_cast<double>(m.a) * p.x + static_cast<double>(m.c) * p.y + static_cast<double>(m.e)) *
        PixelsPerUnit;
    y = (static_cast<double>(m.b) * p.x + static_cast<double>(m.d) * p.y + static_cast<double>(m.f)) *
        PixelsPerUnit;
}

// The linear part of the transform applied to a user vector, in pixels.
void DeviceVector(const PlumeMatrix& m, PlumePoint from, PlumePoint to, double& x, double& y) {
    const double dx = static_cast<double>(static_cast<int64_t>(to.x) - from.x);
    const double dy = static_cast<double>(static_cast<int64_t>(to.y) - from.y);
    x = (m.a * dx + m.c * dy) * PixelsPerUnit;
    y = (m.b * dx + m.d * dy) * PixelsPerUnit;
}

struct AffineDoubles {
    double dudX, dvdX, dudY, dvdY;
};

// Affine mapping of a W x H image by origin, width and height points.
// False when the parallelogram is degenerate.
bool SetUpWalk(const PlumeMatrix& m, AffineWalk& w, AffineDoubles& d, int32_t mode, int32_t W, int32_t H,
               int32_t offset, PlumePoint origin, PlumePoint widthPoint, PlumePoint heightPoint) {
    double Ux, Uy, Vx, Vy;
    DeviceVector(m, origin, widthPoint, Ux, Uy);
    DeviceVector(m, origin, heightPoint, Vx, Vy);
    const double det = Ux * Vy - Uy * Vx;
    if ((Ux == 0 && Uy == 0) || (Vx == 0 && Vy == 0) || det == 0) return false;
    DeviceFixed10(m, origin, w.originX, w.originY);
    const double f = Two22 / det;
    d = {Vy * W * f, -Uy * H * f, -Vx * W * f, Ux * H * f};
    w.W = W;
    w.H = H;
    w.dudX = SaturateToInt64(d.dudX * 1024);
    w.dvdX = SaturateToInt64(d.dvdX * 1024);
    w.dudY = SaturateToInt64(d.dudY * 1024);
    w.dvdY = SaturateToInt64(d.dvdY * 1024);
    w.brick = ReduceBrick(mode, offset, W, H);
    ReduceSteps(mode, w);
    return true;
}

// u and v at x = origin of row y, exactly (the y terms of the mapping).
void WalkRow(AffineWalk& w, int32_t y) {
    const Wide off = (static_cast<Wide>(y) << OffsetShift) + (1 << (OffsetShift - 1)) - w.originY;
    w.rowU = (static_cast<Wide>(w.dudY) * off) >> OffsetShift;
    w.rowV = (static_cast<Wide>(w.dvdY) * off) >> OffsetShift;
}

void WalkNextRow(AffineWalk& w) {
    w.rowU += w.dudY;
    w.rowV += w.dvdY;
}

// Kind 21: q does not vary along a row, so each row is an affine walk of
// its own with origin x 0 and the pixel centre at x + 1/2.
void FourPointRow(BitmapFillState& s, int32_t y) {
    AffineWalk& w = s.rowWalk;
    const double scale = Two22 / (s.K * y + s.L) * 1024;
    w.dudX = SaturateToInt64(s.Wa * scale);
    w.dvdX = SaturateToInt64(s.Hd * scale);
    w.rowU = SaturateToInt64((s.Wb * y + s.Wc) * scale);
    w.rowV = SaturateToInt64((s.He * y + s.Hf) * scale);
    ReduceSteps(s.SamplingMode, w);
}

void SetRow(BitmapFillState& s, int32_t y) {
    s.y = y;
    switch (s.fillKind) {
    case FillAffineBitmap:
        WalkRow(s.walk, y);
        break;
    case FillPerspectiveBitmap:
        s.rowN = s.Wb * y + s.Wc;
        s.rowM = s.He * y + s.Hf;
        s.rowD = s.K * y + s.L;
        break;
    default:
        FourPointRow(s, y);
        break;
    }
    if (s.maskActive) WalkRow(s.maskWalk, y);
}

// Validation in the documented order, then the parts both forms share:
// rows, colour conversion, tint, sampler index. Returns 0 or an error code + 1.
uint32_t Prepare(PlumeState& st, const BITMAPINFOHEADER* header, const void* bits, uint32_t flags,
                 uint32_t tint, const RGBQUAD* colourTable, const uint8_t* tableR, const uint8_t* tableG,
                 const uint8_t* tableB, const uint8_t* tableA, int32_t offset,
                 const PlumeTiledImage* tiled = nullptr) {
    BitmapFillState& s = st.bitmap;
    ++st.fillGeneration;
    st.FillKind = FillNone;
    s.fillKind = FillNone;
    s.maskActive = false;
    s.tiled = false;
    if (tiled) {
        header = &tiled->header;
        bits = tiled->texels;
    }
    if (!header) return PlumeErrBadBitmap + 1;
    const int32_t format = SourceFormatOf(header);
    if (format < 0) return PlumeErrBadBitmap + 1;
    if (!bits) return PlumeErrBadBitmap + 1;
    if (!SizeAccepted(header)) return PlumeErrBadBitmap + 1;
    const uint32_t transparency = PlumeFillTransparency(flags);
    const int32_t mode = static_cast<int32_t>(PlumeFillSampling(flags));
    const int32_t type = static_cast<int32_t>(PlumeTransparencyType(transparency));
    if (type > 12) return PlumeErrTransparency + 1;
    if (mode > 5) return PlumeErrSamplingMode + 1;
    // A palettised image without its colour table would be sampled from
    // whatever the last fill left; refuse it like any missing argument.
    if (Palettised(format) && !colourTable) return PlumeErrNullArgument + 1;

    s.transparencyType = type;
    s.amount = PlumeTransparencyAmount(transparency);
    st.transparencyType = type;
    s.SourceFormat = format;
    s.W = header->biWidth;
    s.H = header->biHeight;
    s.SamplingMode = mode;
    s.BrickOffset = offset;
    s.sourceTiled = tiled;
    s.sourceBits = bits;
    s.sourceBpp = BitsPerPixel(format);
    BuildSourceRows(s);

    // Missing channel tables are the identity.
    const uint8_t* tables[4] = {tableR, tableG, tableB, tableA};
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 256; ++c)
            s.ChannelTables[t][c] = tables[t] ? tables[t][c] : static_cast<uint8_t>(c);
    const uint8_t(&T)[4][256] = s.ChannelTables;
    for (int c = 0; c < 256; ++c) {
        s.channelWords[0][c] = T[2][c];
        s.channelWords[1][c] = uint32_t{T[1][c]} << 8;
        s.channelWords[2][c] = uint32_t{T[0][c]} << 16;
        s.channelWords[3][c] = uint32_t{T[3][c]} << 24;
    }
    for (int c = 0; c < 32; ++c) {
        s.fiveWords[0][c] = T[2][FiveToEight[c]];
        s.fiveWords[1][c] = uint32_t{T[1][FiveToEight[c]]} << 8;
        s.fiveWords[2][c] = uint32_t{T[0][FiveToEight[c]]} << 16;
    }
    std::memset(s.SourcePalette, 0, sizeof s.SourcePalette);
    if (Palettised(format)) {
        const int entries = 1 << BitsPerPixel(format);
        for (int i = 0; i < entries; ++i) {
            const RGBQUAD& q = colourTable[i];
            s.SourcePalette[i] = uint32_t{T[2][q.rgbBlue]} | uint32_t{T[1][q.rgbGreen]} << 8 |
                                 uint32_t{T[0][q.rgbRed]} << 16 | uint32_t{T[3][q.rgbReserved]} << 24;
        }
    }

    s.TintColour = (tint & 0xFF00FF00u) | (tint & 0xFF) << 16 | ((tint >> 16) & 0xFF);
    int32_t fetch = format;
    if (format == Source32Bit && AlphaFromImage(type)) fetch = SourceAlpha32;
    s.SamplerIndex = SamplerSlot(mode, fetch);
    if (tiled) {
        s.tiled = true;
        s.tiledFetch = !tiled->deep32           ? TiledZeroFourth
                       : fetch == SourceAlpha32 ? TiledAlpha
                                                : TiledKeepFourth;
    }
    return 0;
}

int Fail(uint32_t codePlusOne) {
    return PlumeFail(codePlusOne - 1);
}

void Activate(PlumeState& st, int32_t kind) {
    BitmapFillState& s = st.bitmap;
    s.fillKind = kind;
    st.FillKind = kind;
    if (s.tiled) {
        const int32_t slot = s.SamplingMode * TiledFetchCount + s.tiledFetch;
        if (kind == FillPerspectiveBitmap)
            st.bitmap.active = TiledPerspectiveSamplers[slot];
        else if (kind == FillAffineBitmap)
            st.bitmap.active = TiledAffineSamplers[slot].fixedSteps;
        else
            st.bitmap.active = TiledAffineSamplers[slot].rowSteps;
        return;
    }
    if (kind == FillPerspectiveBitmap)
        st.bitmap.active = PerspectiveSamplers[s.SamplerIndex].sample;
    else if (kind == FillAffineBitmap)
        st.bitmap.active = AffineSamplers[s.SamplerIndex].fixedSteps;
    else
        st.bitmap.active = AffineSamplers[s.SamplerIndex].rowSteps;
}

const bool Registered = RegisterFillKind(FillAffineBitmap, &ChooseBitmapPipeline) &&
                        RegisterFillKind(FillPerspectiveBitmap, &ChooseBitmapPipeline) &&
                        RegisterFillKind(FillFourPointAffineBitmap, &ChooseBitmapPipeline);

} // namespace

void BuildFillRows(BitmapFillState& fill) {
    if (fill.fillKind == FillNone) return;
    BuildSourceRows(fill);
    if (fill.maskActive) BuildMaskRows(fill);
}

void BitmapBeginFill(PlumeState& st, int32_t firstRow) {
    PipelineBeginRows(st, firstRow);
    BitmapFillState& s = st.bitmap;
    // Kind 20 steps its row values by additions from the fill's first row,
    // so a band that starts lower takes the same steps; the other kinds
    // compute every row exactly.
    const int32_t origin = std::min(st.row.originRow, firstRow);
    if (s.fillKind != FillPerspectiveBitmap || origin == firstRow) {
        SetRow(s, firstRow);
        return;
    }
    SetRow(s, origin);
    for (int32_t y = origin; y < firstRow; ++y) {
        s.rowN += s.Wb;
        s.rowM += s.He;
        s.rowD += s.K;
    }
    s.y = firstRow;
    if (s.maskActive) WalkRow(s.maskWalk, firstRow);
}

void BitmapEndRow(PlumeState& st) {
    PipelineNextRow(st);
    BitmapFillState& s = st.bitmap;
    ++s.y;
    switch (s.fillKind) {
    case FillAffineBitmap:
        WalkNextRow(s.walk);
        break;
    case FillPerspectiveBitmap:
        s.rowN += s.Wb;
        s.rowM += s.He;
        s.rowD += s.K;
        break;
    default:
        FourPointRow(s, s.y);
        break;
    }
    if (s.maskActive) WalkNextRow(s.maskWalk);
}

namespace {

// The affine mapping once the image is prepared (Prepare returned 0).
int AffineFill(PlumeState& st, uint32_t tint, int32_t offset, PlumePoint origin, PlumePoint widthPoint,
               PlumePoint heightPoint) {
    BitmapFillState& s = st.bitmap;
    AffineDoubles d;
    // A flat parallelogram fills with the tint; the amount is not passed on,
    // so types 4-6 come out opaque.
    if (!SetUpWalk(st.matrix, s.walk, d, s.SamplingMode, s.W, s.H, offset, origin, widthPoint, heightPoint))
        return PlumeSetTransparentColour(tint, static_cast<uint32_t>(s.transparencyType));
    s.dudXf = d.dudX;
    s.dvdXf = d.dvdX;
    s.dudYf = d.dudY;
    s.dvdYf = d.dvdY;
    Activate(st, FillAffineBitmap);
    return 0;
}

// The projective mapping once the image is prepared.
int PerspectiveFill(PlumeState& st, int32_t offset, PlumePoint corner0, PlumePoint corner1,
                    PlumePoint corner2, PlumePoint corner3) {
    BitmapFillState& s = st.bitmap;
    double x0, y0, x1, y1, x2, y2, x3, y3;
    const PlumeMatrix& m = st.matrix;
    DeviceDouble(m, corner0, x0, y0);
    DeviceDouble(m, corner1, x1, y1);
    DeviceDouble(m, corner2, x2, y2);
    DeviceDouble(m, corner3, x3, y3);

    // The projective map of the unit square onto P0..P3, inverted: s = (aX +
    // bY + c) / q, t = (dX + eY + f) / q, q = den X + K Y + L.
    const double k1 = (x1 - x0) * (y3 - y0) - (y1 - y0) * (x3 - x0);
    const double k2 = (x2 - x0) * (y3 - y0) - (y2 - y0) * (x3 - x0);
    const double k3 = (x2 - x0) * (y1 - y0) - (y2 - y0) * (x1 - x0);
    const double k4 = (x1 - x2) * (y3 - y2) - (y1 - y2) * (x3 - x2);
    const double m1 = x2 * k1 - x1 * k2, m2 = x3 * k3 + x2 * k1;
    const double m3 = y2 * k1 - y1 * k2, m4 = y3 * k3 + y2 * k1;
    const double K = (k1 + k3) * m1 - (k1 - k2) * m2;
    const double L = m2 * m3 - m1 * m4;
    const double a = k3 * k4 * (y3 - y0), b = k3 * k4 * (x0 - x3), c = -(a * x0 + b * y0);
    const double d = k2 * k4 * (y1 - y0), e = k2 * k4 * (x0 - x1), f = -(d * x0 + e * y0);
    const double den = (k1 - k2) * m4 - (k1 + k3) * m3;
    const double W = s.W, H = s.H;

    s.walk.W = s.rowWalk.W = s.W;
    s.walk.H = s.rowWalk.H = s.H;
    s.walk.brick = s.rowWalk.brick = ReduceBrick(s.SamplingMode, offset, s.W, s.H);
    // den is a difference of products of size |k| |m|; for a parallelogram
    // whose corners are not whole pixels it comes out as rounding noise of
    // those products rather than as 0, and the partial fractions of kind 20
    // would then cancel to garbage. So the test is also made relative.
    const double scale = (std::fabs(k1) + std::fabs(k2) + std::fabs(k3)) * (std::fabs(m3) + std::fabs(m4));
    if (std::fabs(den) < 1e-8 || std::fabs(den) < 1e-10 * scale) {
        // q does not depend on X: a parallelogram, or a vanishing line
        // parallel to the rows. Every row is affine.
        s.Wa = W * a, s.Wb = W * b, s.Wc = W * c;
        s.Hd = H * d, s.He = H * e, s.Hf = H * f;
        s.K = K, s.L = L;
        s.rowWalk.originX = 0;
        s.rowWalk.originY = 0;
        s.rowWalk.dudY = s.rowWalk.dvdY = 0;
        Activate(st, FillFourPointAffineBitmap);
        return 0;
    }
    // Partial fractions: s = a' + (b' Y + c') / (X + K' Y + L').
    const double ap = a / den, dp = d / den, Kp = K / den, Lp = L / den;
    const double bp = (b - Kp * a) / den, ep = (e - Kp * d) / den;
    const double cp = (c - Lp * a) / den, fp = (f - Lp * d) / den;
    s.Wa = W * ap - 0.5, s.Wb = W * bp, s.Wc = W * cp;
    s.Hd = H * dp - 0.5, s.He = H * ep, s.Hf = H * fp;
    s.K = Kp, s.L = Lp;
    Activate(st, FillPerspectiveBitmap);
    return 0;
}

} // namespace

int PlumeSetBitmapFillFrom(const BitmapFillArgs& a) {
    (void)Registered;
    PlumeState& st = PlumeCurrentState();
    const uint8_t* const* t = a.tables;
    if (uint32_t code = Prepare(st, a.header, a.bits, a.flags, a.tint, a.colourTable, t[0], t[1], t[2], t[3],
                                a.offset, a.tiled))
        return Fail(code);
    const PlumePoint* q = a.points;
    return a.perspective ? PerspectiveFill(st, a.offset, q[0], q[1], q[2], q[3])
                         : AffineFill(st, a.tint, a.offset, q[0], q[1], q[2]);
}

int PlumeSetBitmapFill(const BITMAPINFOHEADER* header, const void* bits, uint32_t flags, PlumePoint origin,
                       PlumePoint widthPoint, PlumePoint heightPoint, uint32_t tint,
                       const RGBQUAD* colourTable, const uint8_t* tableR, const uint8_t* tableG,
                       const uint8_t* tableB, const uint8_t* tableA, int32_t offset) {
    return PlumeSetBitmapFillFrom({false,
                                   header,
                                   bits,
                                   nullptr,
                                   flags,
                                   {origin, widthPoint, heightPoint, {}},
                                   tint,
                                   colourTable,
                                   {tableR, tableG, tableB, tableA},
                                   offset});
}

int PlumeSetPerspectiveBitmapFill(const BITMAPINFOHEADER* header, const void* bits, uint32_t flags,
                                  PlumePoint corner0, PlumePoint corner1, PlumePoint corner2,
                                  PlumePoint corner3, uint32_t tint, const RGBQUAD* colourTable,
                                  const uint8_t* tableR, const uint8_t* tableG, const uint8_t* tableB,
                                  const uint8_t* tableA, int32_t offset) {
    return PlumeSetBitmapFillFrom({true,
                                   header,
                                   bits,
                                   nullptr,
                                   flags,
                                   {corner0, corner1, corner2, corner3},
                                   tint,
                                   colourTable,
                                   {tableR, tableG, tableB, tableA},
                                   offset});
}

int PlumeSetTiledBitmapFill(const PlumeTiledImage* image, uint32_t flags, PlumePoint origin,
                            PlumePoint widthPoint, PlumePoint heightPoint, uint32_t tint,
                            const uint8_t* tableR, const uint8_t* tableG, const uint8_t* tableB,
                            const uint8_t* tableA, int32_t offset) {
    return PlumeSetBitmapFillFrom({false,
                                   nullptr,
                                   nullptr,
                                   image,
                                   flags,
                                   {origin, widthPoint, heightPoint, {}},
                                   tint,
                                   nullptr,
                                   {tableR, tableG, tableB, tableA},
                                   offset});
}

int PlumeSetPerspectiveTiledFill(const PlumeTiledImage* image, uint32_t flags, PlumePoint corner0,
                                 PlumePoint corner1, PlumePoint corner2, PlumePoint corner3, uint32_t tint,
                                 const uint8_t* tableR, const uint8_t* tableG, const uint8_t* tableB,
                                 const uint8_t* tableA, int32_t offset) {
    return PlumeSetBitmapFillFrom({true,
                                   nullptr,
                                   nullptr,
                                   image,
                                   flags,
                                   {corner0, corner1, corner2, corner3},
                                   tint,
                                   nullptr,
                                   {tableR, tableG, tableB, tableA},
                                   offset});
}

int PlumeSetBitmapMask(const BITMAPINFOHEADER* header, const void* bits, PlumePoint origin,
                       PlumePoint widthPoint, PlumePoint heightPoint) {
    PlumeState& st = PlumeCurrentState();
    BitmapFillState& s = st.bitmap;
    if (s.fillKind == FillNone || st.FillKind != s.fillKind) return PlumeFail(PlumeErrNoFill);
    if (!header || header->biPlanes != 1 || header->biBitCount != 8 || !bits || !SizeAccepted(header))
        return PlumeFail(PlumeErrBadBitmap);
    AffineWalk& w = s.maskWalk;
    AffineDoubles d;
    const int32_t W = header->biWidth, H = header->biHeight;
    ++st.fillGeneration;
    if (!SetUpWalk(st.matrix, w, d, s.SamplingMode, W, H, s.BrickOffset, origin, widthPoint, heightPoint)) {
        // A flat mask reads its first texel everywhere.
        w = {};
        w.W = W, w.H = H;
    }
    s.maskBits = bits;
    s.maskActive = true;
    BuildMaskRows(s);
    st.bitmap.maskColour = st.bitmap.active;
    s.SamplerIndex = SamplerSlot(s.SamplingMode, SourceMask);
    st.bitmap.active = s.fillKind == FillPerspectiveBitmap ? PerspectiveSamplers[s.SamplerIndex].sample
                       : s.fillKind == FillAffineBitmap    ? AffineSamplers[s.SamplerIndex].fixedSteps
                                                           : AffineSamplers[s.SamplerIndex].rowSteps;
    return 0;
}
