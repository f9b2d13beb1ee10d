// The idle loop on a real Qt event loop: passes run back to back after
// activity, stop when nothing is due (no spinning), start again on input,
// never nest, and wait while a message box is up.
#include "platform/application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <vector>

namespace {

// QApplication keeps references to these for its whole life, and a base
// class is built before the derived class's members: they live outside.
int testArgc = 1;
char testArg0[] = "idleloop_tests";
char* testArgv[] = {testArg0, nullptr};

class LoopApp : public PlatformApplication {
  public:
    LoopApp() : PlatformApplication(testArgc, testArgv) {}
    bool InitInstance() override { return true; }
    bool OnIdle(long count) override {
        EXPECT_FALSE(inside) << "a pass ran inside another";
        inside = true;
        passes.push_back(count);
        if (onPass) onPass(this, count);
        inside = false;
        return true;
    }
    // Like the program with nothing in the redraw list: the first passes
    // follow each other, then the loop waits for input.
    int64_t IdleDelay(long count) override { return count < 2 ? 0 : delayAfter; }

    // Runs the event loop for about ms milliseconds.
    void RunFor(int ms) {
        QTimer::singleShot(ms, [this] { Quit(0); });
        Run();
    }

    std::vector<long> passes;
    int64_t delayAfter = -1;
    bool inside = false;
    void (*onPass)(LoopApp*, long) = nullptr;
};

using Passes = std::vector<long>;

} // namespace

TEST(IdleLoop, StopsWhenNothingIsDueAndRestartsOnInput) {
    LoopApp app;
    QWindow window;
    QTimer::singleShot(150, [&] {
        EXPECT_EQ(app.passes, (Passes{0, 1, 2})) << "passes went on with nothing due";
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &key);
    });
    QTimer::singleShot(200, [&] {
        // A paint or a timer is no activity: nothing more happens.
        QEvent paint(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &paint);
    });
    app.RunFor(300);
    EXPECT_EQ(app.passes, (Passes{0, 1, 2, 0, 1, 2}));
}

TEST(IdleLoop, PassesNeverNest) {
    LoopApp app;
    app.delayAfter = 0; // a window due on every pass, like the benchmark
    app.onPass = [](LoopApp* a, long count) {
        if (count != 5) return;
        // A box shown from a paint runs a nested event loop.
        QEventLoop nested;
        QTimer::singleShot(50, &nested, &QEventLoop::quit);
        nested.exec();
        a->passes.push_back(-1);
    };
    app.RunFor(150);
    ASSERT_GT(app.passes.size(), 8u);
    // Counts go on in order, the nested loop ran no pass of its own.
    EXPECT_EQ(app.passes[6], -1);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(app.passes[i], long(i));
    EXPECT_EQ(app.passes[7], 6);
}

TEST(IdleLoop, NoPassesWhileSuspended) {
    LoopApp app;
    app.delayAfter = 0;
    QTimer::singleShot(50, [&] {
        PlatformApplication::SuspendIdle();
        size_t before = app.passes.size();
        QTimer::singleShot(60, [&app, before] {
            EXPECT_EQ(app.passes.size(), before);
            PlatformApplication::ResumeIdle();
        });
    });
    QTimer::singleShot(200, [&] { EXPECT_GT(app.passes.size(), 3u); });
    app.RunFor(250);
}
