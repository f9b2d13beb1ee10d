#include "app/idlepass.h"

#include "base/messages.h"
#include "base/redrawlist.h"
#include "base/tickcount.h"
#include "scene/ccanimation.h"
#include "scene/frameclock.h"

bool IdlePass(long count, CCAnimation* animation, void (*setTimeAll)(uint32_t now)) {
    FrameClock = TickCount();
    if (count <= 2) return true;
    if (animation) animation->Tick(FrameClock);
    if (setTimeAll) setTimeAll(FrameClock);
    RedrawDueWindows(FrameClock);
    // A failure recorded while the animation runs is never shown.
    DiscardPendingMessage();
    return true;
}

IdleWait NextIdleWait(long count, uint32_t now) {
    if (count < 2) return {false, 0}; // the next pass is still one of the first three
    auto delay = NextRedrawDelay(now);
    if (!delay) return {true, 0};
    return {false, *delay};
}

IdleWait IdleWaitAfterPass(long count) {
    return NextIdleWait(count, TickCount());
}
