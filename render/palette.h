// Built-in palettes, the fixed dither and quantiser tables, and the colour
// word to DitherPattern conversion; takes the target palette and hands the
// palette-derived tables of PlumeContext to the fills.
#pragma once

#include "render/dibtypes.h"

#include <array>
#include <cstdint>

inline constexpr int StandardColourCount = 247; // 216 cube colours + 31 greys
inline constexpr int StandardGreyBase = 216;

// 247 entries: the 6x6x6 cube (red fastest) then greys floor(17j/2 + 1/2).
extern const LOGPALETTE StandardPalette;
// The 256-entry palette of every 8-bit surface (system colours at 0-9 and 246-255).
extern const LOGPALETTE DefaultPalette;

// d^2 for d = -255..255, addressed through SquareOf.
extern const std::array<int32_t, 511> SquareTable;
inline int32_t SquareOf(int d) {
    return SquareTable[d + 255];
}

// Grey dither offsets D[cell row][column]: add to 2c before dividing by 17.
extern const uint8_t GreyDitherOffset[4][4];
// Colour dither thresholds T[cell row][column]: add to a channel before dividing by 51.
extern const uint8_t ColourDitherThreshold[4][4];
// ColourDither[channel][cell row][c]: byte x = weight x min(5, (c + T[row][x]) / 51),
// weights red 1, green 6, blue 36, so the three words of a colour add to four
// standard indices.
extern const std::array<std::array<std::array<uint32_t, 256>, 4>, 3> ColourDither;
// Dither16[n - 4][cell x + 2 cell y][c]: channel c dithered to n bits (n = 4, 5, 6).
extern const std::array<std::array<std::array<uint8_t, 256>, 4>, 3> Dither16;
// 1-bit threshold matrix B[row][column].
extern const uint8_t MonoThreshold[4][4];

// 8-bit channel to 5 bits for InverseColourMap lookups.
inline constexpr int Quantise5(int c) {
    return (31 * c + 127) / 255;
}

// The 16 standard display colours (the palette of a 4-bit target), in the
// usual VGA order.
extern const PALETTEENTRY VgaColours[16];
int NearestDisplayColour(int red, int green, int blue); // index into VgaColours

// Converts a colour word into the four pattern words for the given depth and
// Format16 (8-bit uses the palette tables of c).
struct PlumeContext;
void ColourToDitherPattern(const PlumeContext& c, uint32_t colour, int32_t depthClass, int32_t format16,
                           uint32_t pattern[4]);
