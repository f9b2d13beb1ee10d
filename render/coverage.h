// Coverage accumulation for the 5 x 5 anti-aliased row loop: takes one
// sub-row span in device units and adds its samples to a CoverageRow, four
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

inline void AddGroup(uint8_t* coverage, int32_t group, uint32_t amount) {
    uint8_t* at = coverage + 4 * group;
    uint32_t w;
    std::memcpy(&w, at, 4);
    w += amount; // no byte ever exceeds 25, so no carry crosses pixels
    std::memcpy(at, &w, 4);
}

// Adds the sub-row span [xl, xr), 0 <= xl < xr <= 16384 pixels in 18.14.
inline void AddSpan(uint8_t* coverage, int32_t xl, int32_t xr) {
    const int32_t gl = xl >> 16, gr = xr >> 16; // 4 pixels = 2^16 device units
    const int pl = (5 * (xl & 0xFFFF) + DeviceHalf) >> DeviceShift;
    const int pr = (5 * (xr & 0xFFFF) + DeviceHalf) >> DeviceShift;
    if (gl == gr) {
        AddGroup(coverage, gl, LeftAmounts[pl] + RightAmounts[pr] - FullGroup);
        return;
    }
    AddGroup(coverage, gl, LeftAmounts[pl]);
    for (int32_t g = gl + 1; g < gr; ++g)
        AddGroup(coverage, g, FullGroup);
    AddGroup(coverage, gr, RightAmounts[pr]);
}

// A narrow pixel row, gathered off CoverageRow and stored over it in one
// pass. A span adds to four words whatever its length: the row is kept as
// the differences of neighbouring groups, so the whole groups between its
// ends cost nothing until the prefix sum. The sums wrap modulo 2^32 on the
// way but end at the true words, which never carry between pixels. The
// words sit in a ring indexed by group, so spans go in before the row's
// first group is known; a row whose groups from first to last plus one
// would wrap it is not narrow (Fits), and its ring is not used.
struct NarrowRow {
    static constexpr int32_t Ring = 16;
    uint32_t diff[Ring] = {};

    // Spans within [lo, hi): groups lo >> 16 to (hi >> 16) + 1 must fit.
    static bool Fits(int32_t lo, int32_t hi) { return (hi >> 16) - (lo >> 16) <= Ring - 2; }

    void Add(int32_t xl, int32_t xr) {
        const int32_t gl = xl >> 16, gr = xr >> 16;
        const uint32_t l = LeftAmounts[(5 * (xl & 0xFFFF) + DeviceHalf) >> DeviceShift];
        const uint32_t r = RightAmounts[(5 * (xr & 0xFFFF) + DeviceHalf) >> DeviceShift];
        // L at gl, 5s up to gr, R at gr (L + R - 5s when gl == gr).
        diff[gl & (Ring - 1)] += l;
        diff[(gl + 1) & (Ring - 1)] += FullGroup - l;
        diff[gr & (Ring - 1)] += r - FullGroup;
        diff[(gr + 1) & (Ring - 1)] -= r;
    }
    // Stores the groups over the pixels [floor(lo), ceil(hi)) of spans
    // within [lo, hi), whatever CoverageRow held there.
    void Store(uint8_t* coverage, int32_t lo, int32_t hi) const {
        const int32_t end = (((hi + DeviceOne - 1) >> DeviceShift) + 3) >> 2;
        uint32_t word = 0;
        for (int32_t g = lo >> 16; g < end; ++g) {
            word += diff[g & (Ring - 1)];
            std::memcpy(coverage + 4 * g, &word, 4);
        }
    }
};

} // namespace coverage
