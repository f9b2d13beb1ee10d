// The frame-rate panel: counting, and figures made of filled rectangles.
#include "scene/fpsoverlay.h"

#include "scene/frameclock.h"
#include "surface/plumeregion.h"

#include <cstdio>
#include <limits>

namespace {

// Segments of a figure cell 6 units wide and 10 high, from its lower left
// corner: x0, y0, x1, y1.
struct Bar {
    int x0, y0, x1, y1;
};
constexpr Bar kSegments[7] = {
    {0, 9, 6, 10}, // a: top
    {5, 5, 6, 10}, // b: upper right
    {5, 0, 6, 5},  // c: lower right
    {0, 0, 6, 1},  // d: bottom
    {0, 0, 1, 5},  // e: lower left
    {0, 5, 1, 10}, // f: upper left
    {0, 4, 6, 6},  // g: middle (two units, as wide as it looks beside the others)
};
// Stops and colons sit in narrow cells of their own.
constexpr Bar kDot = {1, 0, 3, 2};
constexpr Bar kColonLow = {1, 2, 3, 4};
constexpr Bar kColonHigh = {1, 6, 3, 8};

// Segments a..g lit for each character the panel shows.
uint8_t SegmentsOf(char c) {
    switch (c) {
    case '0':
        return 0x3F;
    case '1':
        return 0x06;
    case '2':
        return 0x5B;
    case '3':
        return 0x4F;
    case '4':
        return 0x66;
    case '5':
        return 0x6D;
    case '6':
        return 0x7D;
    case '7':
        return 0x07;
    case '8':
        return 0x7F;
    case '9':
        return 0x6F;
    case 'F':
        return 0x71;
    case 'P':
        return 0x73;
    case 'S':
        return 0x6D;
    default:
        return 0;
    }
}

constexpr int kMargin = 2; // panel border in units

// How far a character moves the pen: a figure is 6 units wide with a gap of
// 2; stops, colons and blanks take 4.
int Advance(char c) {
    return c == '.' || c == ':' || c == ' ' ? 4 : 8;
}

// Units to scene coordinates: pixels from the surface's lower left corner,
// in 16.16 about its centre.
struct Grid {
    int unit, width, height;
    PlumePoint At(int px, int py) const { return {(px - width / 2) * 65536, (py - height / 2) * 65536}; }
    void Fill(PlumeRegion* s, int x, int y, const Bar& b) const {
        const int x0 = x + b.x0 * unit, x1 = x + b.x1 * unit, y0 = y + b.y0 * unit, y1 = y + b.y1 * unit;
        s->FillQuad(At(x0, y0), At(x1, y0), At(x1, y1), At(x0, y1));
    }
};

} // namespace

void FpsMeter::Frame(uint32_t now) {
    if (frames && now == last) return; // another window of the same pass
    if (!frames) first = windowStart = now;
    ++frames;
    last = now;
    if (frames == 1) return;
    ++windowFrames; // frames after the window's start
    const uint32_t elapsed = now - windowStart;
    if (elapsed >= 1000) {
        shown = windowFrames * 1000.0 / elapsed;
        windowStart = now;
        windowFrames = 0;
    } else if (now - first == elapsed) {
        shown = windowFrames * 1000.0 / elapsed; // the first second: the rate so far
    }
}

double FpsMeter::Average() const {
    return frames > 1 && last != first ? (frames - 1) * 1000.0 / (last - first) : 0.0;
}

std::string FpsMeter::Summary() const {
    char line[96];
    std::snprintf(line, sizeof line, "FPS: %.1f (%u frames in %.1f s)", Average(), frames, Seconds());
    return line;
}

std::string FpsOverlay::Text(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "FPS: %.1f", fps < 0 ? 0.0 : fps > 9999 ? 9999.0 : fps);
    return text;
}

void FpsOverlay::Animate(double time_, const Matrix4& view, const Matrix4& projection) {
    ThreeDObject::Animate(time_, view, projection);
    depth = -std::numeric_limits<double>::max(); // nearer than anything: drawn last
}

const Rect* FpsOverlay::Draw(PlumeRegion* surface) {
    meter->Frame(FrameClock);
    const Rect& r = *surface->GetRect();
    // Figures 10 units high, a unit a pixel up to 360 rows and then larger,
    // so that the panel reads the same on a preview and a 4K monitor.
    const Grid g{1 + r.bottom / 360, r.right, r.bottom};
    const std::string text = Text(meter->Shown());
    const int left = 4 * g.unit, bottom = 4 * g.unit;
    int units = 0;
    for (char c : text)
        units += Advance(c);

    BeginDrawnRect(surface);
    surface->SetColour(0, 0, 0, 0, 1.0, 0);
    g.Fill(surface, left, bottom, {0, 0, units - 2 + 2 * kMargin, 10 + 2 * kMargin});
    surface->SetColour(255, 255, 255, 0, 1.0, 0);
    int x = left + kMargin * g.unit;
    const int y = bottom + kMargin * g.unit;
    for (char c : text) {
        if (c == '.') {
            g.Fill(surface, x, y, kDot);
        } else if (c == ':') {
            g.Fill(surface, x, y, kColonLow);
            g.Fill(surface, x, y, kColonHigh);
        } else {
            const uint8_t lit = SegmentsOf(c);
            for (int s = 0; s < 7; ++s)
                if (lit & (1 << s)) g.Fill(surface, x, y, kSegments[s]);
        }
        x += Advance(c) * g.unit;
    }
    return EndDrawnRect(surface);
}
