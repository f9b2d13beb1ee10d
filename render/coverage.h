// Coverage accumulation for the 5 x 5 anti-aliased row loop: takes one
// sub-row span in device units and adds its samples to CoverageRow, four
// pixels per 32-bit addition.
#pragma once

#include "render/context.h"
#include "render/pipeline.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace coverage {

// A position inside a group of four pixels, in fifths: p = floor(5 o + 1/2),
// 0..20. LeftAmounts[p] has byte k = clamp(5 (k + 1) - p, 0, 5): the samples
// right of p in pixel k; RightAmounts[p] byte k = clamp(p - 5k, 0, 5).
constexpr std::array<uint32_t, 21> MakeAmounts(bool left) {
    std::array<uint32_t, 21> t{};
    for (int p = 0; p <= 20; ++p) {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) {
            int v = left ? 5 * (k + 1) - p : p - 5 * k;
            v = v < 0 ? 0 : (v > 5 ? 5 : v);
            w |= static_cast<uint32_t>(v) << (8 * k);
        }
        t[p] = w;
    }
    return t;
}
inline constexpr std::array<uint32_t, 21> LeftAmounts = MakeAmounts(true);
inline constexpr std::array<uint32_t, 21> RightAmounts = MakeAmounts(false);
inline constexpr uint32_t FullGroup = 0x05050505;

inline void AddGroup(int32_t group, uint32_t amount) {
    uint8_t* at = CoverageRow + 4 * group;
    uint32_t w;
    std::memcpy(&w, at, 4);
    w += amount; // no byte ever exceeds 25, so no carry crosses pixels
    std::memcpy(at, &w, 4);
}

// Adds the sub-row span [xl, xr), 0 <= xl < xr <= 16384 pixels in 18.14.
inline void AddSpan(int32_t xl, int32_t xr) {
    const int32_t gl = xl >> 16, gr = xr >> 16; // 4 pixels = 2^16 device units
    const int pl = (5 * (xl & 0xFFFF) + DeviceHalf) >> DeviceShift;
    const int pr = (5 * (xr & 0xFFFF) + DeviceHalf) >> DeviceShift;
    if (gl == gr) {
        AddGroup(gl, LeftAmounts[pl] + RightAmounts[pr] - FullGroup);
        return;
    }
    AddGroup(gl, LeftAmounts[pl]);
    for (int32_t g = gl + 1; g < gr; ++g)
        AddGroup(g, FullGroup);
    AddGroup(gr, RightAmounts[pr]);
}

} // namespace coverage
