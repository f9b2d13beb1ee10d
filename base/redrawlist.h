// The windows the idle pass repaints, each at most once per its interval.
// A window takes part by implementing RedrawTarget: RedrawNow paints it at
// once, synchronously and without erasing the background first.
#pragma once

#include <cstdint>
#include <optional>

class RedrawTarget {
  public:
    virtual void RedrawNow() = 0;

  protected:
    ~RedrawTarget() = default;
};

struct RedrawEntry {
    RedrawEntry* next = nullptr;
    RedrawEntry* prev = nullptr;
    RedrawTarget* window = nullptr; // the key: a window is listed at most once
    uint32_t interval = 0;          // ms between repaints; 0 = every pass
    uint32_t lastRedraw = 0;        // FrameClock at the latest repaint
    int32_t redrawCount = 0;        // for diagnostics only
};

extern RedrawEntry* RedrawList; // head; new entries go here

// A listed window only gets the new interval.
void AddRedrawWindow(RedrawTarget* window, uint32_t interval);
// Nothing happens for a window that is not listed.
void RemoveRedrawWindow(RedrawTarget* window);
void ClearRedrawList();
// Repaints every window whose interval has passed by `now` (unsigned
// differences, so the clock's wrap is harmless). True when the list is not
// empty.
bool RedrawDueWindows(uint32_t now);

// How long from `now` until the next window is due: 0 when one is due now or
// wants every pass, nothing when the list is empty. Lets the idle loop sleep
// instead of spinning.
std::optional<uint32_t> NextRedrawDelay(uint32_t now);

// Called whenever a window is added, so a sleeping idle loop wakes up.
void SetRedrawListChangedHook(void (*hook)());
