// The window classes on a scripted desktop: the saver's closing rules, the
// animation window's creation, paint, click and resize handling, and what the
// on-screen surfaces count as presented.
#include "fakeplatform.h"

#include "base/messages.h"
#include "base/redrawlist.h"
#include "base/registeredmessages.h"
#include "resources/strings.h"
#include "settings/profile.h"
#include "settings/screencaps.h"
#include "windows/ccanimationwnd.h"
#include "windows/gssaverwnd.h"
#include "windows/screenregions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> shownMessages;
ScreenCaps screenCaps;

class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetWindowBackend(&backend);
        RegisterMessages([](const char* name) { return RegisterWindowMessage(name); });
        shownMessages.clear();
        SetMessageBoxPresenter(
            [](const std::string&, const std::string& text) { shownMessages.push_back(text); });
        screenCaps = ScreenCaps{24, RC_DIBTODEV};
        SetScreenCapsProvider([] { return screenCaps; });
        // One file per process: ctest runs the cases side by side.
        // (In a folder of its own: the profile is never read from a folder
        // that others may write to, as /tmp is.)
        folder = std::filesystem::temp_directory_path() / ("pavo_windows_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        profile = folder / "pavocube.INI";
        WriteProfile("");
        SetProfilePath(profile.string());
    }
    void TearDown() override {
        backend.RunPosted();
        ClearRedrawList();
        SetWindowBackend(nullptr);
        SetScreenCapsProvider(nullptr);
        SetMessageBoxPresenter(nullptr);
        std::filesystem::remove_all(folder);
    }
    void WriteProfile(const std::string& text) { std::ofstream(profile) << text; }

    // A saver on the scripted screen; its handle tells later whether it lives.
    uint64_t OpenSaver(int tolerance, uint64_t owner = 0) {
        auto* w = new GSSaverWnd(&animation, 0, tolerance);
        EXPECT_TRUE(w->CreateFullScreen(owner));
        return w->GetHandle();
    }
    static PlatformWindow* Live(uint64_t handle) { return PlatformWindow::FromHandle(handle); }

    FakeBackend backend;
    CountingAnimation animation;
    std::filesystem::path folder, profile;
};

struct Input {
    uint32_t message;
    WPARAM wParam = 0;
    WindowPoint cursor{}; // for mouse moves: where the pointer is now (screen)
};

struct SaverCase {
    const char* name;
    std::vector<Input> inputs;
    bool closes;
};

TEST_F(WindowsTest, SaverClosesOnTheInputsOfItsTable) {
    const std::vector<SaverCase> cases = {
        {"first move only records", {{WM_MOUSEMOVE, 0, {500, 400}}}, false},
        {"2 right then 2 down: travel 4 > 3",
         {{WM_MOUSEMOVE, 0, {100, 100}}, {WM_MOUSEMOVE, 0, {102, 100}}, {WM_MOUSEMOVE, 0, {102, 102}}},
         true},
        {"1 right then back: travel from the start is 0",
         {{WM_MOUSEMOVE, 0, {100, 100}}, {WM_MOUSEMOVE, 0, {101, 100}}, {WM_MOUSEMOVE, 0, {100, 100}}},
         false},
        {"travel 3 is within the tolerance",
         {{WM_MOUSEMOVE, 0, {100, 100}}, {WM_MOUSEMOVE, 0, {98, 99}}},
         false},
        {"key", {{WM_KEYDOWN, 0x10}}, true},
        {"system key (a lone Alt)", {{WM_SYSKEYDOWN, 0x12}}, true},
        {"left button", {{WM_LBUTTONDOWN}}, true},
        {"right button", {{WM_RBUTTONDOWN}}, true},
        {"middle button", {{WM_MBUTTONDOWN}}, true},
        {"losing activation", {{WM_ACTIVATE, 0}}, true},
        {"the program losing activation", {{WM_ACTIVATEAPP, 0}}, true},
        {"gaining activation", {{WM_ACTIVATE, 1}}, false},
        {"start the screen saver: ignored", {{WM_SYSCOMMAND, SC_SCREENSAVE}}, false},
        {"close command: ignored", {{WM_SYSCOMMAND, SC_CLOSE}}, false},
        {"a button release is no reason", {{WM_LBUTTONUP}}, false},
    };
    for (const SaverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t saver = OpenSaver(3);
        ASSERT_NE(Live(saver), nullptr);
        for (const Input& in : c.inputs) {
            backend.cursor = in.cursor;
            // The client coordinates of a move must not matter: only the
            // screen position does.
            Live(saver)->Dispatch(in.message, in.wParam, 0x00070007);
            // Closes are posted: nothing happens inside the handler.
            ASSERT_NE(Live(saver), nullptr);
        }
        backend.RunPosted();
        EXPECT_EQ(Live(saver) == nullptr, c.closes);
        if (Live(saver)) Live(saver)->DestroyWindow();
        backend.RunPosted();
    }
}

TEST_F(WindowsTest, DialogTestRunToleranceIs64AndSmallMovesAddUp) {
    const uint64_t saver = OpenSaver(64);
    backend.cursor = {0, 0};
    Live(saver)->Dispatch(WM_MOUSEMOVE, 0, 0);
    for (int x = 1; x <= 65; ++x) {
        backend.cursor = {x, 0};
        Live(saver)->Dispatch(WM_MOUSEMOVE, 0, 0);
        backend.RunPosted();
        if (x <= 64) {
            ASSERT_NE(Live(saver), nullptr) << x;
        }
    }
    EXPECT_EQ(Live(saver), nullptr);
}

TEST_F(WindowsTest, ClosesPostedTwiceActOnceAndTheMainWindowEndsTheProgram) {
    const uint64_t saver = OpenSaver(3);
    SetMainWindow(Live(saver));
    Live(saver)->Dispatch(WM_KEYDOWN, 0x41, 0);
    Live(saver)->Dispatch(WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(backend.queue.size(), 2u);
    backend.RunPosted();
    EXPECT_EQ(Live(saver), nullptr);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(backend.quitCode, 0);
    EXPECT_EQ(RedrawList, nullptr) << "the destroyed saver left the redraw list";
}

TEST_F(WindowsTest, SaverReportsFramesToItsOwnerOnlyWhenAsked) {
    for (int report : {0, 1}) {
        SCOPED_TRACE(report);
        WriteProfile("[General]\nReportSpeed=" + std::to_string(report) + "\n");
        RecordingWindow owner;
        CreateStruct cs;
        cs.style = WS_VISIBLE;
        cs.rect = {0, 0, 10, 10};
        ASSERT_TRUE(owner.CreateEx(cs));
        const uint64_t saver = OpenSaver(3, owner.GetHandle());
        auto* native = static_cast<FakeNative*>(owner.Native());
        for (int i = 0; i < 3; ++i)
            Live(saver)->RedrawNow();
        Live(saver)->PostMessage(WM_CLOSE);
        backend.RunPosted();
        ASSERT_EQ(Live(saver), nullptr);
        if (report) {
            ASSERT_EQ(owner.received.size(), 1u);
            EXPECT_EQ(owner.received[0].id, speedMessage);
            EXPECT_EQ(owner.received[0].wParam, 3u) << "frames = paint messages handled";
        } else {
            EXPECT_TRUE(owner.received.empty());
        }
        EXPECT_EQ(native->activations, 1) << "the owner is made active again";
    }
}

// The saver of /s is the main window and has no window of ours to tell: with
// ReportSpeed on, its rate goes to standard error as it closes. A test run
// (the dialog is the main window) reports to the dialog alone.
TEST_F(WindowsTest, TheMainSaverWritesItsRateToStandardErrorWhenAsked) {
    struct Case {
        int report;
        bool main;
        const char* written; // a pattern, "" for nothing
    } cases[] = {
        {1, true, "^frames=3 ms=[0-9]+ fps=[0-9]+\\.[0-9]\n$"},
        {0, true, ""},
        {1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "report " << c.report << " main " << c.main);
        WriteProfile("[General]\nReportSpeed=" + std::to_string(c.report) + "\n");
        const uint64_t saver = OpenSaver(3);
        if (c.main) SetMainWindow(Live(saver));
        for (int i = 0; i < 3; ++i)
            Live(saver)->RedrawNow();
        testing::internal::CaptureStderr();
        Live(saver)->PostMessage(WM_CLOSE);
        backend.RunPosted();
        const std::string written = testing::internal::GetCapturedStderr();
        ASSERT_EQ(Live(saver), nullptr);
        if (*c.written)
            EXPECT_TRUE(std::regex_match(written, std::regex(c.written))) << written;
        else
            EXPECT_EQ(written, "");
    }
}

// Three monitors: the saver on the primary one leads a companion on each of
// the others; input on a companion ends them all with one report to the
// owner; monitors that come and go are followed without ending the saver.
TEST_F(WindowsTest, SaverLeadsACompanionPerMonitor) {
    WriteProfile("[General]\nReportSpeed=1\n");
    backend.screens = {{1920, 0, 3200, 1024}, {0, 0, 1920, 1080}, {3200, 0, 4000, 600}};
    RecordingWindow owner;
    CreateStruct cs;
    cs.style = WS_VISIBLE;
    cs.rect = {0, 0, 10, 10};
    ASSERT_TRUE(owner.CreateEx(cs));
    auto* saver = new GSSaverWnd(&animation, 0, 3);
    ASSERT_TRUE(saver->CreateFullScreen(owner.GetHandle()));
    const uint64_t leader = saver->GetHandle();
    auto placed = [](PlatformWindow* w) { return static_cast<FakeNative*>(w->Native())->created; };
    EXPECT_EQ(placed(saver).rect, backend.screens[0]);
    EXPECT_EQ(placed(saver).exStyle & WS_EX_NOACTIVATE, 0u);
    std::vector<Rect> covered;
    for (GSSaverWnd* c : saver->Companions()) {
        covered.push_back(placed(c).rect);
        EXPECT_NE(placed(c).exStyle & WS_EX_NOACTIVATE, 0u) << "the leader keeps the focus";
        EXPECT_NE(c->view, saver->view) << "each monitor has its own view";
    }
    EXPECT_EQ(covered, (std::vector<Rect>{backend.screens[1], backend.screens[2]}));

    // A monitor goes, another comes; the one that stays keeps its window.
    const uint64_t kept = saver->Companions()[0]->GetHandle();
    backend.screens = {{1920, 0, 3200, 1024}, {0, 0, 1920, 1080}, {0, 1080, 640, 1560}};
    ASSERT_TRUE(backend.screenWatcher);
    backend.screenWatcher();
    backend.RunPosted();
    ASSERT_NE(Live(leader), nullptr) << "following the monitors closed the saver";
    ASSERT_EQ(saver->Companions().size(), 2u);
    EXPECT_EQ(saver->Companions()[0]->GetHandle(), kept);
    EXPECT_EQ(placed(saver->Companions()[1]).rect, backend.screens[2]);

    // A key on a companion ends all of them; the owner hears once.
    std::vector<uint64_t> handles{leader};
    for (GSSaverWnd* c : saver->Companions())
        handles.push_back(c->GetHandle());
    saver->Companions()[1]->Dispatch(WM_KEYDOWN, 'A', 0);
    backend.RunPosted();
    for (uint64_t h : handles)
        EXPECT_EQ(Live(h), nullptr);
    EXPECT_EQ(owner.received.size(), 1u);
    EXPECT_FALSE(backend.screenWatcher) << "the closed saver still watches the monitors";
}

TEST_F(WindowsTest, PaintCountsEveryMessageButRendersOnlyWhatCanBeSeen) {
    auto* w = new CCAnimationWnd(&animation, 0, 1);
    ASSERT_TRUE(w->Create(0, nullptr));
    auto* native = static_cast<FakeNative*>(w->Native());
    w->RedrawNow();
    native->exposed = false;
    w->RedrawNow();
    w->RedrawNow();
    EXPECT_EQ(w->frameCount, 3);
    EXPECT_EQ(animation.renders, 1);
    w->DestroyWindow();
}

TEST_F(WindowsTest, PreviewWithoutParentCoversTheScreenAndItsClicksSendNothing) {
    auto* w = new CCAnimationWnd(&animation, 0, 1);
    ASSERT_TRUE(w->Create(0, nullptr));
    auto* native = static_cast<FakeNative*>(w->Native());
    EXPECT_EQ(native->created.style & WS_CHILD, 0u);
    EXPECT_EQ(native->created.rect, (Rect{0, 0, 640, 480}));
    EXPECT_EQ(w->GetParent(), nullptr);
    w->Dispatch(WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(w->buttonDown, 0);
    w->DestroyWindow();
}

TEST_F(WindowsTest, ClickSendsOneMessageOnlyForPressAndReleaseInside) {
    RecordingWindow dialog;
    CreateStruct cs;
    cs.style = WS_VISIBLE;
    cs.rect = {0, 0, 300, 200};
    ASSERT_TRUE(dialog.CreateEx(cs));
    CCAnimationWnd preview(&animation, 0, 0);
    const Rect placeholder{10, 10, 110, 90};
    ASSERT_TRUE(preview.Create(dialog.GetHandle(), &placeholder));
    EXPECT_EQ(preview.GetParent(), &dialog);

    const LPARAM inside = MakePointParam(50, 40), outside = MakePointParam(-5, 40);
    preview.Dispatch(WM_LBUTTONDOWN, 0, inside);
    preview.Dispatch(WM_LBUTTONUP, 0, inside);
    ASSERT_EQ(dialog.received.size(), 1u);
    EXPECT_EQ(dialog.received[0].id, clickMessage);
    // Press inside, release outside (the server still reports it to us),
    // then a release inside after a press elsewhere: nothing more.
    preview.Dispatch(WM_LBUTTONDOWN, 0, inside);
    preview.Dispatch(WM_LBUTTONUP, 0, outside);
    preview.Dispatch(WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(dialog.received.size(), 1u);
    preview.DestroyWindow();
}

TEST_F(WindowsTest, FailedCreationLeavesNothingBehind) {
    // No view: creation fails; the auto-deleting object is gone and not listed.
    animation.failViews = true;
    EXPECT_EQ(CCAnimationWnd::OpenPreview(&animation, 0, 0), nullptr);
    EXPECT_EQ(RedrawList, nullptr);
    animation.failViews = false;
    // A handle naming no window: creation fails without a window.
    EXPECT_EQ(CCAnimationWnd::OpenPreview(&animation, 0, 0xDEAD), nullptr);
    EXPECT_EQ(RedrawList, nullptr);
    // No animation at all.
    auto* w = new CCAnimationWnd(nullptr, 0, 1);
    EXPECT_FALSE(w->Create(0, nullptr));
}

TEST_F(WindowsTest, PreviewInForeignParentFollowsItsSize) {
    backend.foreignWindows.insert(0x5000);
    PlatformWindow* opened = CCAnimationWnd::OpenPreview(&animation, 0, 0x5000);
    ASSERT_NE(opened, nullptr);
    auto* w = static_cast<CCAnimationWnd*>(opened);
    auto* native = static_cast<FakeNative*>(w->Native());
    EXPECT_TRUE(native->created.style & WS_CHILD);
    EXPECT_TRUE(native->created.fillParent);
    EXPECT_EQ(native->created.foreignParent, 0x5000u);
    EXPECT_EQ(*w->region->GetRect(), (Rect{0, 0, 200, 150}));

    const int forgets = animation.forgets;
    native->rect = {0, 0, 320, 100};
    w->SetClientSize(320, 100);
    EXPECT_EQ(*w->region->GetRect(), (Rect{0, 0, 320, 100}));
    EXPECT_EQ(animation.lastViewRect, (Rect{0, 0, 320, 100}));
    EXPECT_GT(animation.forgets, forgets) << "a new surface is drawn whole";
    // The same size again changes nothing.
    PlumeRegion* same = w->region;
    w->SetClientSize(320, 100);
    EXPECT_EQ(w->region, same);

    // The parent went away with our window in it: the object side goes too.
    SetMainWindow(w);
    w->NativeWindowLost();
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(backend.quitCode, 0);
    EXPECT_EQ(RedrawList, nullptr);
}

TEST_F(WindowsTest, DisplayChangeGivesANewSurfaceOfTheNewDepth) {
    auto* w = new CCAnimationWnd(&animation, 0, 1);
    ASSERT_TRUE(w->Create(0, nullptr));
    auto* before = dynamic_cast<ScreenRegion*>(w->region);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Depth(), 8) << "the plain-memory kind draws 8-bit unless Win31UseDeep is 1";
    WriteProfile("[General]\nWin31UseDeep=1\n");
    const int forgets = animation.forgets;
    w->Dispatch(WM_DISPLAYCHANGE, 0, 0);
    auto* after = dynamic_cast<ScreenRegion*>(w->region);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Depth(), 32);
    EXPECT_GT(animation.forgets, forgets);
    w->DestroyWindow();
}

TEST_F(WindowsTest, NoSurfaceShowsThePendingCauseInsteadOfNotEnoughMemory) {
    screenCaps.rasterCaps = 0; // no plain image transfer, and no shared memory here
    auto* w = new CCAnimationWnd(&animation, 0, 1);
    EXPECT_FALSE(w->Create(0, nullptr));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], LoadStringResource(IDS_NO_DIBTODEV));
}

TEST_F(WindowsTest, AWindowThatLostItsSurfaceDrawsNothingAndRecoversOnTheNextChange) {
    auto* w = new CCAnimationWnd(&animation, 0, 1);
    ASSERT_TRUE(w->Create(0, nullptr));
    screenCaps.rasterCaps = 0; // the remake finds no kind of surface
    w->Dispatch(WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(w->region, nullptr);
    EXPECT_EQ(shownMessages.size(), 1u);
    const int renders = animation.renders;
    w->RedrawNow();
    EXPECT_EQ(animation.renders, renders);
    EXPECT_EQ(w->frameCount, 1);
    // Without a surface a new transparency is only recorded...
    w->SetTransparency(7);
    EXPECT_EQ(w->region, nullptr);
    EXPECT_EQ(w->transparency, 7);
    // ...and the next surface is made with it.
    screenCaps.rasterCaps = RC_DIBTODEV;
    w->Dispatch(WM_DISPLAYCHANGE, 0, 0);
    ASSERT_NE(w->region, nullptr);
    EXPECT_EQ(w->region->transparency, 7);
    w->RedrawNow();
    EXPECT_EQ(animation.renders, renders + 1);
    // A palette change by another window: the next frame is drawn whole.
    const int forgets = animation.forgets;
    w->Dispatch(WM_PALETTECHANGED, 0, 0);
    EXPECT_EQ(animation.forgets, forgets + 1);
    w->DestroyWindow();
}

TEST_F(WindowsTest, SurfaceCountsOnlyThePixelsOfEachPresentedRectangle) {
    struct Case {
        Rect dirty;
        bool whole;
        uint64_t pixels;
    };
    // 100 x 50 surface. Columns widen to groups of four; past the right
    // edge nothing is read.
    const std::vector<Case> cases = {
        {{}, true, 100 * 50},
        {{5, 10, 7, 20}, false, 4 * 10},
        {{20, 5, 10, 9}, false, 100 * 50}, // right <= left: whole surface
        {{0, 9, 10, 9}, false, 100 * 50},  // top >= bottom: whole surface
        {{97, 0, 99, 1}, false, 4 * 1},
        {{0, 0, 100, 50}, false, 100 * 50},
    };
    CreateStruct cs;
    cs.style = WS_VISIBLE;
    cs.rect = {0, 0, 100, 50};
    class SurfaceWindow : public PlumeWnd {
      public:
        SurfaceWindow() : PlumeWnd(0) {}
    } window;
    ASSERT_TRUE(window.CreateEx(cs));
    auto* surface = dynamic_cast<ScreenRegion*>(window.region);
    ASSERT_NE(surface, nullptr);
    for (const Case& c : cases) {
        surface->presentedPixels = 0;
        surface->Present(c.whole ? nullptr : &c.dirty);
        EXPECT_EQ(surface->presentedPixels, c.pixels)
            << c.dirty.left << "," << c.dirty.top << "," << c.dirty.right << "," << c.dirty.bottom;
    }
    // A 98-wide surface: the widened group past the edge is clipped.
    static_cast<FakeNative*>(window.Native())->rect = {0, 0, 98, 50};
    window.SetTransparency(0);
    surface = dynamic_cast<ScreenRegion*>(window.region);
    const Rect edge{97, 0, 98, 1};
    surface->Present(&edge);
    EXPECT_EQ(surface->presentedPixels, 2u);
    window.DestroyWindow();
}

TEST_F(WindowsTest, WithABackingStoreDeepScreensDrawTrueColourAndEachFrameIsOneFlush) {
    backend.backingStores = true; // and no X server to share memory with
    class SurfaceWindow : public PlumeWnd {
      public:
        SurfaceWindow() : PlumeWnd(1) {}
    };
    CreateStruct cs;
    cs.style = WS_VISIBLE;
    cs.rect = {0, 0, 100, 50};
    {
        SurfaceWindow window;
        ASSERT_TRUE(window.CreateEx(cs));
        auto* surface = dynamic_cast<BackingStoreRegion*>(window.region);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->Depth(), 32) << "true colour without Win31UseDeep";
        EXPECT_EQ(surface->transparency, 1);
        auto& stores = static_cast<FakeNative*>(window.Native())->stores;
        // A frame's rectangles wait for its end and go out together.
        const Rect a{5, 10, 7, 20}, b{40, 0, 60, 8}, c{97, 40, 99, 50};
        surface->BeginDraw();
        surface->Present(&a);
        surface->Present(&b);
        surface->Present(&c);
        EXPECT_TRUE(stores.empty());
        surface->EndDraw();
        ASSERT_EQ(stores.size(), 1u);
        ASSERT_EQ(stores[0].size(), 3u);
        // (5, 10, 7, 20): columns 4..7, rows 10..19, window lines 30..39.
        const x11::SurfaceCopy& first = stores[0][0];
        EXPECT_EQ(std::vector<int32_t>({first.x0, first.row0, first.w, first.h, first.destX, first.destY}),
                  std::vector<int32_t>({4, 10, 4, 10, 4, 30}));
        EXPECT_EQ(surface->presentedPixels, 4u * 10 + 20 * 8 + 4 * 10);
        // Outside a frame a rectangle goes at once.
        surface->Present(nullptr);
        ASSERT_EQ(stores.size(), 2u);
        EXPECT_EQ(stores[1].size(), 1u);
        window.DestroyWindow();
    }
    // A palettised screen keeps its 8-bit surface.
    screenCaps.depth = 8;
    SurfaceWindow window;
    ASSERT_TRUE(window.CreateEx(cs));
    EXPECT_EQ(dynamic_cast<BackingStoreRegion*>(window.region), nullptr);
    EXPECT_EQ(dynamic_cast<ScreenRegion*>(window.region)->Depth(), 8);
    window.DestroyWindow();
}

} // namespace
