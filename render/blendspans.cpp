// 32-bit transparent colour spans without anti-aliasing: take the colour
// word (alpha in its fourth byte) and change red, green and blue of the
// target pixels by table lookups; the fourth byte is left as it was.
#include "render/blendtables.h"
#include "render/colourspans.h"
#include "render/pipeline.h"

namespace {

// Pixel bytes in memory: blue, green, red, fourth.
struct ColourChannels {
    int c[3]; // blue, green, red
    int alpha;
};

ColourChannels CurrentColour() {
    const uint32_t w = PlumeColourWord;
    return {
        {static_cast<int>((w >> 16) & 0xFF), static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w & 0xFF)},
        static_cast<int>(w >> 24)};
}

// blend: out = d - BT[255 - a][d - c] = d + (c - d)(255 - a) / 255.
void BlendSpan(int32_t x0, int32_t x1, uint8_t* row) {
    const ColourChannels k = CurrentColour();
    const int16_t* bt = BlendRow(255 - k.alpha);
    for (uint8_t* px = row + 4 * x0; px < row + 4 * x1; px += 4)
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = static_cast<uint8_t>(px[ch] - bt[px[ch] - k.c[ch]]);
}

// multiply: t = c - BT[a][c - 255] once per span; out = BT[t][d] = d t / 255.
void MultiplySpan(int32_t x0, int32_t x1, uint8_t* row) {
    const ColourChannels k = CurrentColour();
    const int16_t* bt[3];
    for (int ch = 0; ch < 3; ++ch)
        bt[ch] = BlendRow(k.c[ch] - BT(k.alpha, k.c[ch] - 255));
    for (uint8_t* px = row + 4 * x0; px < row + 4 * x1; px += 4)
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = static_cast<uint8_t>(bt[ch][px[ch]]);
}

// screen: s = BT[255 - a][c] once per span; out = d - BT[s][d - 255].
void ScreenSpan(int32_t x0, int32_t x1, uint8_t* row) {
    const ColourChannels k = CurrentColour();
    const int16_t* bt[3];
    for (int ch = 0; ch < 3; ++ch)
        bt[ch] = BlendRow(BT(255 - k.alpha, k.c[ch]));
    for (uint8_t* px = row + 4 * x0; px < row + 4 * x1; px += 4)
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = static_cast<uint8_t>(px[ch] - bt[ch][px[ch] - 255]);
}

} // namespace

void (*const TransparentSpans[3])(int32_t, int32_t, uint8_t*) = {BlendSpan, MultiplySpan, ScreenSpan};
