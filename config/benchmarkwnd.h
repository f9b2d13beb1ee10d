// BenchmarkWnd: the speed test. A full-screen animation window that draws
// the two-cube test scene in at most 640 x 480 pixels, centred on grey,
// repainted on every idle pass; after just over five seconds of timed
// frames (or ten seconds at most) it closes and posts "PavoSpeed" with the
// frames and milliseconds to the window that asked for it.
#pragma once

#include "base/tickcount.h"
#include "windows/ccanimationwnd.h"

#include <cstdint>
#include <memory>

class QTimer;

class BenchmarkWnd : public CCAnimationWnd {
  public:
    // Always without transparency; deletes itself after its last message.
    BenchmarkWnd(CCAnimation* animation, int32_t transparency);
    ~BenchmarkWnd() override;

    // Top-most, covering the screen, owned by notify (may be null).
    bool CreateFullScreen(PlatformWindow* notify);

    // The client rectangle cut to at most 640 x 480, centred.
    void GetRenderRect(Rect* out) override;

    uint64_t notifyWindow = 0; // the handle of the window told the result
    uint32_t timerId = 0;      // the safety timer; 0 = none
    int32_t frames = -1;       // timed frames: the first two paints restart the clock
    uint32_t startTick = 0;
    uint32_t elapsed = 0;
    uint32_t (*clock)() = TickCount; // the millisecond tick count timing reads; tests script it

  protected:
    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(const CreateStruct& cs) override;
    void OnDestroy() override;
    void OnPaint() override;

  private:
    std::unique_ptr<QTimer> safetyTimer;
};

// The centred render rectangle of a client of that size (exposed for tests).
Rect BenchmarkRenderRect(const Rect& client);
