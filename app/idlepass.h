// One pass of the idle loop: the frame step of the whole program. There is
// no frame timer; the loop runs passes while no input is waiting, and the
// first three passes after any activity leave the animation alone.
#pragma once

#include <cstdint>

class CCAnimation;

// Refreshes FrameClock; from count 3 on advances the animation, gives the
// clock to every face image (setTimeAll) and repaints the windows that are
// due; then drops any pending message unshown. Always true: more idle work
// is wanted.
bool IdlePass(long count, CCAnimation* animation, void (*setTimeAll)(uint32_t now));

// After a pass with this count, how long the loop may sleep before the next
// pass: 0 for at once, nothing to wait for input alone. Passes 0-2 follow
// each other at once; later ones wait until the next window is due.
struct IdleWait {
    bool forever = false;
    uint32_t ms = 0;
};
IdleWait NextIdleWait(long count, uint32_t now);
// The same, counted from the clock read now, after the pass: a frame's own
// work must not lengthen the time between frames.
IdleWait IdleWaitAfterPass(long count);
