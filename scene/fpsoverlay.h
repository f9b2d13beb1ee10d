// The frame rate over the picture (xscreensaver's -fps): a dark panel in the
// lower left corner with "FPS: 66.7" in seven-segment figures, drawn by the
// renderer as one more object of the scene. It is always the nearest, so it
// is drawn last, over whatever passes beneath, and its rectangle is erased
// and presented with everybody else's.
#pragma once

#include "scene/threedobject.h"

#include <cstdint>
#include <string>

// Frames counted on the millisecond clock. Windows drawing the one scene in
// the same idle pass (one per monitor) see the same clock and count once.
class FpsMeter {
  public:
    void Frame(uint32_t now);
    // The rate over the last whole second; until one has passed, the rate so far.
    double Shown() const { return shown; }
    // Every frame since the first over the time since: the run's rate.
    double Average() const;
    uint32_t Frames() const { return frames; }
    double Seconds() const { return frames ? (last - first) / 1000.0 : 0.0; }
    // The closing line, "FPS: 66.7 (1234 frames in 18.5 s)".
    std::string Summary() const;

  private:
    uint32_t frames = 0;
    uint32_t first = 0, last = 0;
    uint32_t windowStart = 0, windowFrames = 0;
    double shown = 0;
};

class FpsOverlay : public ThreeDObject {
  public:
    explicit FpsOverlay(FpsMeter* meter) : meter(meter) {}
    void Animate(double time, const Matrix4& view, const Matrix4& projection) override;
    const Rect* Draw(PlumeRegion* surface) override;

    // The panel's text for a rate.
    static std::string Text(double fps);

  private:
    FpsMeter* meter; // not owned
};
