// Lookup tables that replace every multiply and divide of the blending and
// coverage merges; built before main, read by the colour and bitmap fills.
#pragma once

#include <cstdint>

// BT[a][s] = sign(s) floor((a |s| + 127) / 255), a = 0..255, s = -255..255.
extern int16_t BlendTableData[256][511];
inline int BT(int a, int s) { return BlendTableData[a][s + 255]; }
inline const int16_t* BlendRow(int a) { return BlendTableData[a] + 255; } // index by s directly

// CBT[k][d] = round(d k / 25), k = 0..25 coverage, d = -255..255.
extern int16_t CoverageBlendData[26][511];
inline int CBT(int k, int d) { return CoverageBlendData[k][d + 255]; }
inline const int16_t* CoverageRowOf(int k) { return CoverageBlendData[k] + 255; }

// AAPaletteBlendTable[k][s], k = 1..24 (row 0 is zero), s = standard index
// (247..255 are zero): F(green) | F(red) << 10 | F(blue) << 20 with
// F(v) = floor(1024 v k / (25 * 255)); two entries with k + k' = 25 add up to a
// mixed colour whose 5-bit channels sit at bits 5-9, 15-19 and 25-29.
// k = 25 would need an eleventh bit (1024 for 255), which is why full
// coverage never goes through this table.
extern uint32_t AAPaletteBlendTable[25][256];
