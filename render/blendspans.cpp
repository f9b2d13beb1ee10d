// 32-bit transparent colour spans without anti-aliasing: take the colour
// word (alpha in its fourth byte) and change red, green and blue of the
// target pixels by table lookups; the fourth byte is left as it was.
#include "render/blendtables.h"
#include "render/colourspans.h"
#include "render/pipeline.h"
#include "render/pixellanes.h"

namespace {

// Pixel bytes in memory: blue, green, red, fourth.
struct ColourChannels {
    int c[3]; // blue, green, red
    int alpha;
};

ColourChannels CurrentColour(const PlumeState& st) {
    const uint32_t w = st.colourWord;
    return {
        {static_cast<int>((w >> 16) & 0xFF), static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w & 0xFF)},
        static_cast<int>(w >> 24)};
}

} // namespace

// out = d - BT[a][d - c] on red, green and blue; the fourth byte is kept.
// Four pixels at a time the table is computed in lanes, not looked up.
void BlendRun32(uint8_t* px, int32_t count, int a, uint32_t pixel) {
    const uint8_t cb = static_cast<uint8_t>(pixel), cg = static_cast<uint8_t>(pixel >> 8),
                  cr = static_cast<uint8_t>(pixel >> 16);
#if defined(__SSE2__)
    const __m128i colour = _mm_setr_epi16(cb, cg, cr, 0, cb, cg, cr, 0);
    const __m128i scale = _mm_set1_epi16(static_cast<short>(a));
    for (; count >= 4; count -= 4, px += 16) {
        const __m128i d = lanes::Load4(px);
        const __m128i out = _mm_packus_epi16(lanes::Towards<255>(lanes::Low(d), colour, scale),
                                             lanes::Towards<255>(lanes::High(d), colour, scale));
        lanes::Store4(px, lanes::KeepFourth(out, d, lanes::FourthBytes()));
    }
#endif
    const int16_t* bt = BlendRow(a);
    const int c[3] = {cb, cg, cr};
    for (; count > 0; --count, px += 4)
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = static_cast<uint8_t>(px[ch] - bt[px[ch] - c[ch]]);
}

namespace {

// blend: out = d - BT[255 - a][d - c] = d + (c - d)(255 - a) / 255.
void BlendSpan(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    BlendRun32(row + 4 * x0, x1 - x0, 255 - static_cast<int>(st.colourWord >> 24), st.ditherPattern[0]);
}

// multiply: t = c - BT[a][c - 255] once per span; out = BT[t][d] = d t / 255.
void MultiplySpan(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const ColourChannels k = CurrentColour(st);
    const int16_t* bt[3];
    for (int ch = 0; ch < 3; ++ch)
        bt[ch] = BlendRow(k.c[ch] - BT(k.alpha, k.c[ch] - 255));
    for (uint8_t* px = row + 4 * x0; px < row + 4 * x1; px += 4)
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = static_cast<uint8_t>(bt[ch][px[ch]]);
}

// screen: s = BT[255 - a][c] once per span; out = d - BT[s][d - 255].
void ScreenSpan(PlumeState& st, int32_t x0, int32_t x1, uint8_t* row) {
    const ColourChannels k = CurrentColour(st);
    const int16_t* bt[3];
    for (int ch = 0; ch < 3; ++ch)
        bt[ch] = BlendRow(BT(255 - k.alpha, k.c[ch]));
    for (uint8_t* px = row + 4 * x0; px < row + 4 * x1; px += 4)
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = static_cast<uint8_t>(px[ch] - bt[ch][px[ch] - 255]);
}

} // namespace

void (*const TransparentSpans[3])(PlumeState&, int32_t, int32_t, uint8_t*) = {BlendSpan, MultiplySpan,
                                                                              ScreenSpan};
