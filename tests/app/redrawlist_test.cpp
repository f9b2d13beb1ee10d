// The redraw list, the clock's wrap, and the idle pass's count rule.
#include "app/idlepass.h"
#include "base/messages.h"
#include "base/redrawlist.h"
#include "base/tickcount.h"
#include "scene/ccanimation.h"
#include "scene/frameclock.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct FakeWindow : RedrawTarget {
    int paints = 0;
    void (*onPaint)(FakeWindow*) = nullptr;
    void RedrawNow() override {
        ++paints;
        if (onPaint) onPaint(this);
    }
};

int Length() {
    int n = 0;
    for (RedrawEntry* e = RedrawList; e; e = e->next)
        ++n;
    return n;
}

class RedrawListTest : public ::testing::Test {
  protected:
    void TearDown() override { ClearRedrawList(); }
};

} // namespace

TEST_F(RedrawListTest, AddRemoveKeepOneEntryPerWindow) {
    FakeWindow a, b, c;
    AddRedrawWindow(&a, 15);
    AddRedrawWindow(&b, 0);
    ASSERT_EQ(RedrawList->window, &b); // new entries go to the head
    EXPECT_EQ(RedrawList->next->prev, RedrawList);

    AddRedrawWindow(&a, 40); // already listed: only the interval changes
    EXPECT_EQ(Length(), 2);
    EXPECT_EQ(RedrawList->next->window, &a);
    EXPECT_EQ(RedrawList->next->interval, 40u);
    EXPECT_EQ(RedrawList->next->lastRedraw, 0u);

    RemoveRedrawWindow(&c); // not listed: nothing
    EXPECT_EQ(Length(), 2);
    RemoveRedrawWindow(&b);
    ASSERT_EQ(Length(), 1);
    EXPECT_EQ(RedrawList->window, &a);
    EXPECT_EQ(RedrawList->prev, nullptr);
    RemoveRedrawWindow(&a);
    EXPECT_EQ(RedrawList, nullptr);
    EXPECT_FALSE(RedrawDueWindows(100));
}

TEST_F(RedrawListTest, RepaintsWhenIntervalPassedAcrossClockWrap) {
    FakeWindow anim, bench;
    AddRedrawWindow(&anim, 15);
    AddRedrawWindow(&bench, 0);
    struct Step {
        uint32_t now;
        int animPaints, benchPaints;
    } steps[] = {
        {0xFFFFFFF0u, 1, 1}, // long after 0: due
        {0xFFFFFFF5u, 1, 2}, // 5 ms: too soon; interval 0 paints every pass
        {0xFFFFFFFFu, 2, 3}, // 15 ms
        {0x00000005u, 2, 4}, // wrapped, 6 ms later
        {0x0000000Eu, 3, 5}, // wrapped, 15 ms after the last
        {0x0000000Eu, 3, 6},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(RedrawDueWindows(s.now));
        EXPECT_EQ(anim.paints, s.animPaints) << std::hex << s.now;
        EXPECT_EQ(bench.paints, s.benchPaints) << std::hex << s.now;
    }
    EXPECT_EQ(RedrawList->next->redrawCount, 3);
    EXPECT_EQ(RedrawList->next->lastRedraw, 0x0000000Eu);
}

TEST_F(RedrawListTest, WindowMayLeaveTheListWhilePainting) {
    FakeWindow a, b, c;
    a.onPaint = [](FakeWindow* w) { RemoveRedrawWindow(w); };
    AddRedrawWindow(&c, 0);
    AddRedrawWindow(&b, 0);
    AddRedrawWindow(&a, 0);
    RedrawDueWindows(1);
    EXPECT_EQ(a.paints, 1);
    EXPECT_EQ(b.paints, 1);
    EXPECT_EQ(c.paints, 1);
    EXPECT_EQ(Length(), 2);
}

TEST_F(RedrawListTest, NextDelayTellsTheIdleLoopHowLongToSleep) {
    EXPECT_FALSE(NextRedrawDelay(100).has_value());
    FakeWindow a, b;
    AddRedrawWindow(&a, 15);
    RedrawDueWindows(1000);
    EXPECT_EQ(NextRedrawDelay(1000), 15u);
    EXPECT_EQ(NextRedrawDelay(1010), 5u);
    EXPECT_EQ(NextRedrawDelay(1020), 0u);
    EXPECT_EQ(NextRedrawDelay(999), 0u); // wrap: long past
    AddRedrawWindow(&b, 0);
    EXPECT_EQ(NextRedrawDelay(1001), 0u);

    EXPECT_FALSE(NextIdleWait(0, 1001).forever);
    RemoveRedrawWindow(&b);
    // The first passes after activity follow each other at once; later ones
    // sleep until a window is due, or until input when none is listed.
    EXPECT_EQ(NextIdleWait(0, 1005).ms, 0u);
    EXPECT_EQ(NextIdleWait(1, 1005).ms, 0u);
    EXPECT_EQ(NextIdleWait(2, 1005).ms, 10u);
    EXPECT_EQ(NextIdleWait(7, 1005).ms, 10u);
    ClearRedrawList();
    EXPECT_TRUE(NextIdleWait(7, 1005).forever);
    EXPECT_FALSE(NextIdleWait(1, 1005).forever);
}

namespace {

struct FakeAnimation : CCAnimation {
    std::vector<uint32_t> ticks;
    CCAnimationView* CreateView(const Rect&, int) override { return nullptr; }
    int BuildScene() override { return 0; }
    void Tick(uint32_t now) override { ticks.push_back(now); }
    void Render(PlumeRegion*, CCAnimationView*) override {}
    void ForgetRegion() override {}
};

int timeCalls = 0;
int boxes = 0;

} // namespace

TEST_F(RedrawListTest, FirstThreePassesAfterActivityDoNothing) {
    FakeAnimation animation;
    FakeWindow window;
    AddRedrawWindow(&window, 0);
    timeCalls = 0;
    boxes = 0;
    auto setTime = [](uint32_t now) {
        ++timeCalls;
        EXPECT_EQ(now, FrameClock);
    };
    SetMessageBoxPresenter([](const std::string&, const std::string&) { ++boxes; });
    SetPendingMessage(117);
    for (long count = 0; count <= 2; ++count) {
        FrameClock = 0;
        EXPECT_TRUE(IdlePass(count, &animation, setTime));
        EXPECT_NE(FrameClock, 0u) << "every pass refreshes the clock";
    }
    EXPECT_TRUE(animation.ticks.empty());
    EXPECT_EQ(timeCalls, 0);
    EXPECT_EQ(window.paints, 0);
    ShowMessage(0); // passes 0-2 leave a pending message alone
    EXPECT_EQ(boxes, 1);

    SetPendingMessage(117);
    EXPECT_TRUE(IdlePass(3, &animation, setTime));
    ASSERT_EQ(animation.ticks.size(), 1u);
    EXPECT_EQ(animation.ticks[0], FrameClock);
    EXPECT_EQ(timeCalls, 1);
    EXPECT_EQ(window.paints, 1);
    ShowMessage(0); // from pass 3 on it is dropped unshown
    EXPECT_EQ(boxes, 1);
    IdlePass(4, &animation, setTime);
    EXPECT_EQ(animation.ticks.size(), 2u);

    SetMessageBoxPresenter(nullptr);
    IdlePass(3, nullptr, nullptr); // no animation yet: still safe
}

// A frame that takes 10 ms of a 15 ms interval: the loop sleeps the 5 ms
// left, so frames come every 15 ms, not every 25.
TEST_F(RedrawListTest, WaitAfterAPassLeavesOutThePassesOwnWork) {
    FakeAnimation animation;
    FakeWindow window;
    window.onPaint = [](FakeWindow*) {
        while (uint32_t(TickCount() - FrameClock) < 10) {
        }
    };
    AddRedrawWindow(&window, 15);
    IdlePass(3, &animation, nullptr);
    ASSERT_EQ(window.paints, 1);
    const IdleWait wait = IdleWaitAfterPass(3);
    EXPECT_FALSE(wait.forever);
    EXPECT_LE(wait.ms, 5u);
}
