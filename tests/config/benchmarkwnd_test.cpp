// The benchmark window on a scripted desktop with a scripted clock: when
// timing starts and stops, what it reports, and to whom.
#include "config/benchmarkwnd.h"
#include "platform/platformwindow.h"
#include "tests/windows/fakeplatform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

uint32_t now = 0;
uint32_t ScriptedClock() {
    return now;
}

class BenchmarkWndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_benchmarkwnd";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv); // for the safety timer
        SetWindowBackend(&backend);
        CreateStruct cs;
        cs.style = WS_POPUP;
        cs.rect = {0, 0, 300, 200};
        ASSERT_TRUE(dialog.CreateEx(cs));
        speed = RegisterWindowMessage("PavoSpeed");
    }
    void TearDown() override {
        dialog.DestroyWindow();
        backend.RunPosted();
        SetWindowBackend(nullptr);
    }

    BenchmarkWnd* Open() {
        auto* w = new BenchmarkWnd(&animation, 0);
        w->clock = ScriptedClock;
        EXPECT_TRUE(w->CreateFullScreen(&dialog));
        return w;
    }
    void PaintAt(BenchmarkWnd* w, uint32_t t) {
        now = t;
        w->RedrawNow();
    }

    FakeBackend backend;
    CountingAnimation animation;
    RecordingWindow dialog;
    uint32_t speed = 0;
};

} // namespace

TEST_F(BenchmarkWndTest, TimingStartsWithTheSecondFrameAndEndsPastFiveSeconds) {
    BenchmarkWnd* w = Open();
    EXPECT_NE(w->timerId, 0u);
    PaintAt(w, 1000); // first frame: clears the whole surface, untimed
    PaintAt(w, 1400); // timing starts here
    EXPECT_EQ(w->startTick, 1400u);
    PaintAt(w, 3000);
    PaintAt(w, 6400); // exactly 5000 ms: not yet
    backend.RunPosted();
    EXPECT_TRUE(dialog.received.empty());
    PaintAt(w, 6401);
    backend.RunPosted(); // the close, then the report it posts
    ASSERT_EQ(dialog.received.size(), 1u);
    EXPECT_EQ(dialog.received[0].id, speed);
    EXPECT_EQ(dialog.received[0].wParam, 4u); // the frame begun at 1400 and the three after it
    EXPECT_EQ(dialog.received[0].lParam, 5001);
    EXPECT_EQ(animation.renders, 5);
}

TEST_F(BenchmarkWndTest, ClosedBeforeTimingReportsNoTime) {
    BenchmarkWnd* w = Open();
    PaintAt(w, 500);
    w->PostMessage(WM_CLOSE); // the system closed it, or the safety timer fired
    w->PostMessage(WM_CLOSE);
    backend.RunPosted();
    ASSERT_EQ(dialog.received.size(), 1u); // one close, one report
    EXPECT_EQ(dialog.received[0].lParam, 0);
}

TEST_F(BenchmarkWndTest, AReportForAWindowThatHasGoneIsDropped) {
    BenchmarkWnd* w = Open();
    dialog.DestroyWindow();
    w->PostMessage(WM_CLOSE);
    backend.RunPosted(); // nothing to post to, and nothing breaks
    EXPECT_TRUE(dialog.received.empty());
}
