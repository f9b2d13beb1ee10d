// Colour word to DitherPattern for every target depth: takes the colour and
// the palette tables and hands four pattern words (one per row mod 4, pixels
// in memory order) to the flat spans and coverage merges.
#include "render/context.h"
#include "render/palette.h"

namespace {

uint32_t Pattern32(int r, int g, int b, int t) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(t) << 24;
}

struct Layout16 {
    int redBits, redShift, greenBits, greenShift, blueBits;
};
// Indexed by Format16: 5-6-5, 6-5-5, 5-5-5, 6-6-4, red highest.
constexpr Layout16 Layouts16[Format16Count] = {
    {5, 11, 6, 5, 5}, {6, 10, 5, 5, 5}, {5, 10, 5, 5, 5}, {6, 10, 6, 4, 4}};

uint32_t Pixel16(int r, int g, int b, int format16, int cell) {
    const Layout16& l = Layouts16[format16];
    return static_cast<uint32_t>(Dither16[l.redBits - 4][cell][r]) << l.redShift |
           static_cast<uint32_t>(Dither16[l.greenBits - 4][cell][g]) << l.greenShift |
           static_cast<uint32_t>(Dither16[l.blueBits - 4][cell][b]);
}

void Pattern8(const PlumeContext& c, int r, int g, int b, uint32_t pattern[4]) {
    for (int k = 0; k < 4; ++k) {
        if (r == g && g == b) {
            pattern[k] = c.GreyDither[k][r];
            continue;
        }
        uint32_t sum =
            ColourDither[0][k][r] + ColourDither[1][k][g] + ColourDither[2][k][b]; // 4 indices <= 215
        uint32_t w = 0;
        for (int x = 0; x < 4; ++x)
            w |= uint32_t{c.StdToPalette[(sum >> (8 * x)) & 0xFF]} << (8 * x);
        pattern[k] = w;
    }
}

void Pattern1(int r, int g, int b, uint32_t pattern[4]) {
    int lum = 77 * r + 151 * g + 28 * b;
    lum += lum / 256; // 255 white reaches 65535
    const int level = 17 * lum / 65536;
    for (int y = 0; y < 4; ++y) {
        uint32_t byte = 0;
        for (int x = 0; x < 8; ++x)
            if (MonoThreshold[y][x % 4] < level) byte |= 0x80u >> x;
        pattern[y] = byte * 0x01010101u;
    }
}

// 4-bit: an ordered dither onto the 16 display colours. Each cell of the
// 4 x 4 Bayer matrix nudges the colour by up to +-30 per channel before the
// nearest colour is taken, so in-between tones break into neighbouring
// colours in proportion; 30 stays under half the closest spacing of the
// display colours (64, between the two greys), so they stay solid.
int NearestVga(int r, int g, int b) {
    int best = 0, bestDistance = 0x7FFFFFFF;
    for (int i = 15; i >= 0; --i) {
        const PALETTEENTRY& e = VgaColours[i];
        int d = SquareOf(e.peRed - r) + SquareOf(e.peGreen - g) + SquareOf(e.peBlue - b);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void Pattern4(int r, int g, int b, uint32_t pattern[4]) {
    for (int y = 0; y < 4; ++y) {
        uint32_t nibbles[4];
        for (int x = 0; x < 4; ++x) {
            int nudge = (2 * MonoThreshold[y][x] - 15) * 2; // -30 .. +30
            nibbles[x] = static_cast<uint32_t>(
                NearestVga(Clamp255(r + nudge), Clamp255(g + nudge), Clamp255(b + nudge)));
        }
        // 8 pixels per word, leftmost in the high nibble of the first byte.
        uint32_t w = 0;
        for (int x = 0; x < 8; x += 2)
            w |= (nibbles[x % 4] << 4 | nibbles[(x + 1) % 4]) << (4 * x);
        pattern[y] = w;
    }
}

} // namespace

const PALETTEENTRY VgaColours[16] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

int NearestDisplayColour(int r, int g, int b) {
    return NearestVga(r, g, b);
}

void ColourToDitherPattern(const PlumeContext& c, uint32_t colour, int32_t depthClass, int32_t format16,
                           uint32_t pattern[4]) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF, t = colour >> 24;
    switch (depthClass) {
    case Depth32Bit:
        pattern[0] = pattern[1] = pattern[2] = pattern[3] = Pattern32(r, g, b, t);
        break;
    case Depth16Bit: {
        if (format16 < 0 || format16 >= Format16Count) format16 = Format555;
        // Low half: the even pixel of the row. Cells: index x + 2y.
        uint32_t even = Pixel16(r, g, b, format16, 0) | Pixel16(r, g, b, format16, 1) << 16;
        uint32_t odd = Pixel16(r, g, b, format16, 2) | Pixel16(r, g, b, format16, 3) << 16;
        pattern[0] = pattern[2] = even;
        pattern[1] = pattern[3] = odd;
        break;
    }
    case Depth8Bit:
        Pattern8(c, r, g, b, pattern);
        break;
    case Depth4Bit:
        Pattern4(r, g, b, pattern);
        break;
    default:
        Pattern1(r, g, b, pattern);
        break;
    }
}
