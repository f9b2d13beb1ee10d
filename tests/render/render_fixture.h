// Test helpers for the renderer: a target buffer with guard bytes on both
// sides, selected in the renderer, and readers for its pixels.
#pragma once

#include "render/context.h"
#include "render/plume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Kept in a namespace of their own: every test source links into one
// binary, and another fixture there has its own TestTarget.
namespace rendertest {

inline constexpr int32_t One = 0x10000; // one user unit (16.16)
inline constexpr uint8_t GuardByte = 0xA5;

class TestTarget {
  public:
    TestTarget(int32_t w, int32_t h, int bitCount, int format16 = 2, uint8_t fill = 0) {
        header.biSize = sizeof header;
        header.biWidth = w;
        header.biHeight = h;
        header.biPlanes = 1;
        header.biBitCount = static_cast<uint16_t>(bitCount);
        stride = StrideFor(w, bitCount);
        storage.assign(static_cast<size_t>(stride) * h + 2 * Guard, GuardByte);
        std::memset(Bits(), fill, static_cast<size_t>(stride) * h);
        EXPECT_EQ(PlumeSelectTarget(&header, Bits(), format16), 0);
    }
    ~TestTarget() { EXPECT_TRUE(GuardsIntact()) << "write outside the target"; }

    static int32_t StrideFor(int32_t w, int bitCount) { return ((w * bitCount + 31) / 32) * 4; }

    uint8_t* Bits() { return storage.data() + Guard; }
    uint8_t* Row(int32_t y) { return Bits() + static_cast<size_t>(y) * stride; }
    uint8_t Byte8(int32_t x, int32_t y) { return Row(y)[x]; }
    uint32_t Pixel32(int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, Row(y) + 4 * x, 4);
        return v;
    }
    uint16_t Pixel16(int32_t x, int32_t y) {
        uint16_t v;
        std::memcpy(&v, Row(y) + 2 * x, 2);
        return v;
    }
    int Nibble(int32_t x, int32_t y) { return (Row(y)[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF; }
    int Bit(int32_t x, int32_t y) { return (Row(y)[x / 8] >> (7 - (x & 7))) & 1; }

    bool GuardsIntact() const {
        for (size_t i = 0; i < Guard; ++i)
            if (storage[i] != GuardByte || storage[storage.size() - 1 - i] != GuardByte) return false;
        return true;
    }

    BITMAPINFOHEADER header{};
    int32_t stride;

  private:
    static constexpr size_t Guard = 64;
    std::vector<uint8_t> storage;
};

// The surfaces' transform: one user unit a pixel, origin at the centre, user
// y growing with the row number.
inline PlumeMatrix CentredMatrix(int32_t w, int32_t h) {
    return {
        0x4000, 0, 0, 0x4000, (static_cast<int64_t>(w) << 13) << 16, (static_cast<int64_t>(h) << 13) << 16};
}
// Device pixels as user units: user (x, y) lands at device (x, y).
inline PlumeMatrix PixelMatrix() {
    return {0x4000, 0, 0, 0x4000, 0, 0};
}

inline PlumePoint P(double x, double y) {
    return {static_cast<int32_t>(x * One), static_cast<int32_t>(y * One)};
}

inline int FillPolygon(const std::vector<PlumePoint>& pts, int rule = 0) {
    std::vector<uint8_t> verbs(pts.size(), PlumeLineTo);
    verbs[0] = PlumeMoveTo;
    return PlumeFillPath(pts.data(), verbs.data(), static_cast<int>(pts.size()), rule);
}

inline uint32_t ErrorCode() {
    return PlumeGetLastError() - PlumeErrorBase;
}

// Coverage 0..25 back from a white-on-black 32-bit anti-aliased fill:
// out = round(255 k / 25) is distinct for every k.
inline int CoverageFromGrey(int v) {
    for (int k = 0; k <= 25; ++k)
        if ((255 * k * 2 + 25) / 50 == v) return k;
    return -1;
}

inline PlumeRect ChangedRect() {
    PlumeRect r;
    PlumeGetChangedRect(&r);
    return r;
}

} // namespace rendertest

inline bool operator==(const PlumeRect& a, const PlumeRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& os, const PlumeRect& r) {
    return os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}
