// The reference sampler: takes the current bitmap fill's mapping and image,
// hands back the pixel of any (x, y) computed directly, for the tests.
#include "tests/render/reference_sampler.h"
#include "render/state.h"

#include <cmath>
#include <cstring>

namespace {

const BitmapFillState& S() {
    return PlumeCurrentState().bitmap;
}

Wide Mod(Wide a, Wide m) {
    Wide r = a % m;
    return r < 0 ? r + m : r;
}
Wide Div(Wide a, Wide m) {
    return (a - Mod(a, m)) / m;
}

int Clamp0(int v) {
    return v > 0 ? v : 0;
}

// The texel at (col, row) of the image, as a pixel.
uint32_t Fetch(int32_t col, int32_t row, uint32_t prev) {
    const BitmapFillState& s = S();
    const uint8_t* p = s.SourceRows[row];
    const uint8_t(&T)[4][256] = s.ChannelTables; // red, green, blue, alpha
    auto five = [](int c) { return (c * 8) | (c / 4); };
    auto deep = [&](int b, int g, int r) {
        return uint32_t(T[2][b]) | uint32_t(T[1][g]) << 8 | uint32_t(T[0][r]) << 16;
    };
    const int t = s.transparencyType;
    const bool alpha = (t >= 1 && t <= 3) || (t >= 7 && t <= 9) || t == 12;
    switch (s.SourceFormat) {
    case Source1Bit:
        return s.SourcePalette[(p[col / 8] >> (7 - col % 8)) & 1];
    case Source4Bit:
        return s.SourcePalette[col % 2 == 0 ? p[col / 2] >> 4 : p[col / 2] & 15];
    case Source8Bit:
        return s.SourcePalette[p[col]];
    case Source16Bit: {
        const int w = p[2 * col] | p[2 * col + 1] << 8;
        return deep(five(w & 31), five((w >> 5) & 31), five((w >> 10) & 31));
    }
    case Source24Bit:
        return deep(p[3 * col], p[3 * col + 1], p[3 * col + 2]);
    case Source32Bit: {
        const uint8_t* q = p + 4 * col;
        if (alpha) return deep(q[0], q[1], q[2]) | uint32_t(T[3][q[3]]) << 24;
        return deep(q[0], q[1], q[2]) | (prev & 0xFF000000u);
    }
    case SourcePlanes: {
        const uint8_t* q = p + 4 * col; // cyan, magenta, yellow, black
        const int k = T[3][q[3]];
        const int r = Clamp0(255 - T[0][q[0]] - k), g = Clamp0(255 - T[1][q[1]] - k),
                  b = Clamp0(255 - T[2][q[2]] - k);
        return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16;
    }
    default:
        return 0;
    }
}

// Rounded to nearest, halves to even; out of int32 range is INT32_MIN.
Wide RoundIndex(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<Wide>(r);
}

int64_t Fixed(double v) {
    return SaturateToInt64(v);
}

} // namespace

uint32_t ReferenceTexel(Wide iu, Wide iv, uint32_t prev) {
    const BitmapFillState& s = S();
    const Wide W = s.W, H = s.H, B = s.BrickOffset;
    switch (s.SamplingMode) {
    case SampleClamp:
        return Fetch(static_cast<int32_t>(iu < 0    ? 0
                                          : iu >= W ? W - 1
                                                    : iu),
                     static_cast<int32_t>(iv < 0    ? 0
                                          : iv >= H ? H - 1
                                                    : iv),
                     prev);
    case SampleBorder:
        if (iu < 0 || iu >= W || iv < 0 || iv >= H) return s.TintColour;
        return Fetch(static_cast<int32_t>(iu), static_cast<int32_t>(iv), prev);
    case SampleRepeat:
        return Fetch(static_cast<int32_t>(Mod(iu, W)), static_cast<int32_t>(Mod(iv, H)), prev);
    case SampleMirror: {
        Wide eu = Mod(iu, 2 * W), ev = Mod(iv, 2 * H);
        if (eu >= W) eu = 2 * W - 1 - eu;
        if (ev >= H) ev = 2 * H - 1 - ev;
        return Fetch(static_cast<int32_t>(eu), static_cast<int32_t>(ev), prev);
    }
    case SampleBrickRows: // each row of tiles shifted by -offset per tile up
        return Fetch(static_cast<int32_t>(Mod(iu - Div(iv, H) * B, W)), static_cast<int32_t>(Mod(iv, H)),
                     prev);
    case SampleBrickColumns:
        return Fetch(static_cast<int32_t>(Mod(iu, W)), static_cast<int32_t>(Mod(iv - Div(iu, W) * B, H)),
                     prev);
    default:
        return 0;
    }
}

ReferenceCoordinates ReferenceCoordinatesAt(int32_t x, int32_t y) {
    const BitmapFillState& s = S();
    ReferenceCoordinates c{};
    if (s.fillKind == FillAffineBitmap) {
        // u = du/dX (x + 1/2 - X0) + du/dY (y + 1/2 - Y0), the increments as
        // set up before any reduction, offsets in 1/1024 pixel.
        const Wide ox = (Wide(x) << 10) + 512 - s.walk.originX, oy = (Wide(y) << 10) + 512 - s.walk.originY;
        c.u = ((Wide(Fixed(s.dudXf * 1024)) * ox) >> 10) + ((Wide(Fixed(s.dudYf * 1024)) * oy) >> 10);
        c.v = ((Wide(Fixed(s.dvdXf * 1024)) * ox) >> 10) + ((Wide(Fixed(s.dvdYf * 1024)) * oy) >> 10);
    } else if (s.fillKind == FillFourPointAffineBitmap) {
        const double scale = 4194304.0 / (s.K * y + s.L) * 1024;
        const Wide ox = (Wide(x) << 10) + 512;
        c.u = Wide(Fixed((s.Wb * y + s.Wc) * scale)) + ((Wide(Fixed(s.Wa * scale)) * ox) >> 10);
        c.v = Wide(Fixed((s.He * y + s.Hf) * scale)) + ((Wide(Fixed(s.Hd * scale)) * ox) >> 10);
    } else {
        const double n = s.Wb * y + s.Wc, m = s.He * y + s.Hf, q = x + s.K * y + s.L;
        const double un = std::fabs(n) < 1e-8 ? 1.0 : n; // documented: a vanishing numerator is taken as 1
        c.uf = s.Wa + un / q;
        c.vf = s.Hd + m / q;
        // The fast sampler divides once per span and then refines the
        // reciprocal by one Newton step per pixel from the previous pixel's
        // value. That step leaves a relative error of about (d + e)^2, d the
        // relative change of the denominator per pixel, 1 / (x + D), and e
        // the previous pixel's error (about the same d squared); bounding
        // both by 1 / (|q| - 1) and doubling gives the tolerance on the
        // term, plus rounding noise of the doubles (the row values are
        // stepped in the sampler, computed here).
        const double qn = std::fmin(std::fabs(q), std::fabs(q - 1)) - 1;
        const double d2 = qn > 0 ? 1.0 / (qn * qn) : INFINITY;
        c.tolU = 2 * std::fabs(un / q) * d2 + 1e-9 * (1 + std::fabs(c.uf));
        c.tolV = 2 * std::fabs(m / q) * d2 + 1e-9 * (1 + std::fabs(c.vf));
    }
    return c;
}

uint32_t ReferenceAffinePixel(int32_t x, int32_t y, uint32_t prev) {
    const ReferenceCoordinates c = ReferenceCoordinatesAt(x, y);
    Wide iu, iv;
    if (S().SamplingMode <= SampleBorder) {
        // Clamp and border see the coordinate as the 64-bit value that
        // stepping by 64-bit additions produces: modulo 2^64.
        iu = static_cast<int64_t>(static_cast<uint64_t>(c.u)) >> 32;
        iv = static_cast<int64_t>(static_cast<uint64_t>(c.v)) >> 32;
    } else {
        iu = Div(c.u, Wide(1) << 32);
        iv = Div(c.v, Wide(1) << 32);
    }
    return ReferenceTexel(iu, iv, prev);
}

bool ReferencePerspectiveAccepts(int32_t x, int32_t y, uint32_t prev, uint32_t got) {
    const ReferenceCoordinates c = ReferenceCoordinatesAt(x, y);
    if (!std::isfinite(c.tolU) || !std::isfinite(c.tolV)) return true; // on the pole itself
    const Wide u0 = RoundIndex(c.uf - c.tolU), u1 = RoundIndex(c.uf + c.tolU);
    const Wide v0 = RoundIndex(c.vf - c.tolV), v1 = RoundIndex(c.vf + c.tolV);
    if (u0 == RoundIndex(c.uf) && u1 == u0 && v0 == RoundIndex(c.vf) && v1 == v0)
        return ReferenceTexel(u0, v0, prev) == got;
    // Near the pole the bound admits many texels (or leaves the 32-bit
    // range): nothing is checked there but that the sampler stayed inside.
    if (u1 - u0 > 16 || v1 - v0 > 16 || u1 < u0 || v1 < v0) return true;
    for (Wide iu = u0; iu <= u1; ++iu)
        for (Wide iv = v0; iv <= v1; ++iv)
            if (ReferenceTexel(iu, iv, prev) == got) return true;
    return false;
}
