// Small images and targets for the bitmap-fill and sampler tests: packed
// rows with the DIB stride, a colour table, and a selected target whose
// transform makes one user unit one device pixel, y growing with the row.
#pragma once

#include "render/bitmapfill.h"
#include "render/plume.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct TestImage {
    BITMAPINFOHEADER h{};
    std::vector<uint8_t> bits;
    std::vector<RGBQUAD> palette;
    int stride = 0;

    TestImage(int w, int height, int bitCount, int planes = 1) {
        h.biSize = sizeof h;
        h.biWidth = w;
        h.biHeight = height;
        h.biPlanes = static_cast<uint16_t>(planes);
        h.biBitCount = static_cast<uint16_t>(bitCount);
        stride = (w * bitCount + 31) / 32 * 4;
        bits.assign(static_cast<size_t>(stride) * height, 0);
        if (bitCount <= 8) {
            palette.resize(size_t{1} << bitCount);
            // Distinct entries: blue i, green 255 - i, red i * 7, reserved i ^ 0x5A.
            for (size_t i = 0; i < palette.size(); ++i)
                palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i ^ 0x5A)};
        }
    }
    uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(stride) * y; }
    const RGBQUAD* Table() const { return palette.empty() ? nullptr : palette.data(); }
    // Pixel of palette entry i as the samplers write it (identity tables).
    uint32_t Entry(int i) const {
        const RGBQUAD& q = palette[i];
        return q.rgbBlue | q.rgbGreen << 8 | q.rgbRed << 16 | uint32_t(q.rgbReserved) << 24;
    }
};

// A target of the given depth, selected, with the identity-scale transform.
struct TestTarget {
    BITMAPINFOHEADER h{};
    std::vector<uint8_t> bits;
    int stride = 0;

    TestTarget(int w, int height, int bitCount, bool antialias = false, uint8_t fill = 0) {
        h.biSize = sizeof h;
        h.biWidth = w;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<uint16_t>(bitCount);
        stride = (w * bitCount + 31) / 32 * 4;
        bits.assign(static_cast<size_t>(stride) * height, fill);
        Select(antialias);
    }
    void Select(bool antialias) {
        PlumeSelectTarget(&h, bits.data(), 2);
        const PlumeMatrix unit{0x4000, 0, 0, 0x4000, 0, 0};
        PlumeSetMatrix(&unit);
        PlumeSetAntialias(antialias ? 1 : 0);
    }
    uint32_t& Pixel32(int x, int y) { return reinterpret_cast<uint32_t*>(bits.data() + stride * y)[x]; }
    uint8_t& Byte(int x, int y) { return bits[static_cast<size_t>(stride) * y + x]; }
    uint16_t Word(int x, int y) const {
        uint16_t w;
        std::memcpy(&w, bits.data() + static_cast<size_t>(stride) * y + 2 * x, 2);
        return w;
    }
};

// User point of a device position in pixels (16.16).
inline PlumePoint At(double x, double y) {
    return {static_cast<int32_t>(x * 65536.0), static_cast<int32_t>(y * 65536.0)};
}

inline int FillRectPixels(int x0, int y0, int x1, int y1) {
    const PlumePoint corners[2] = {At(x0, y0), At(x1, y1)};
    return PlumeFillRect(corners);
}

inline int FillQuad(PlumePoint p0, PlumePoint p1, PlumePoint p2, PlumePoint p3) {
    const PlumePoint points[4] = {p0, p1, p2, p3};
    static const uint8_t verbs[4] = {PlumeMoveTo, PlumeLineTo, PlumeLineTo, PlumeLineTo};
    return PlumeFillPath(points, verbs, 4, 0);
}

// The affine form with origin, width and height points in device pixels.
inline int SetAffine(const TestImage& im, uint32_t flags, double ox, double oy, double wx, double wy,
                     double hx, double hy, uint32_t tint = 0, int32_t offset = 0,
                     const uint8_t* tableA = nullptr) {
    return PlumeSetBitmapFill(&im.h, im.bits.data(), flags, At(ox, oy), At(wx, wy), At(hx, hy), tint,
                              im.Table(), nullptr, nullptr, nullptr, tableA, offset);
}

inline int SetPerspective(const TestImage& im, uint32_t flags, PlumePoint c0, PlumePoint c1, PlumePoint c2,
                          PlumePoint c3, uint32_t tint = 0, int32_t offset = 0) {
    return PlumeSetPerspectiveBitmapFill(&im.h, im.bits.data(), flags, c0, c1, c2, c3, tint, im.Table(),
                                         nullptr, nullptr, nullptr, nullptr, offset);
}
