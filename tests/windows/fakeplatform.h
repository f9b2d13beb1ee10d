// A scripted desktop for the window classes: native windows that exist only
// as records, a queue of posted tasks run on request, a settable cursor, and
// an animation that counts what the windows ask of it.
#pragma once

#include "platform/platformwindow.h"
#include "scene/ccanimation.h"
#include "scene/view.h"
#include "surface/plumeregion.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// Keeps borrowed pointers to the backend's set of foreign windows and its backing store flag, so a
// test that changes either one affects windows that already exist. The backend must outlive every
// window it hands out.
class FakeNative : public NativeWindow {
  public:
    FakeNative(std::set<uint64_t>* foreign, const bool* backingStore)
        : foreign(foreign), backingStore(backingStore) {}
    bool Create(const CreateStruct& cs) override {
        // A parent handle of 0 means none was asked for. A refused parent returns before anything
        // is stored, so the record keeps its earlier state.
        if (cs.foreignParent && !foreign->count(cs.foreignParent)) return false;
        created = cs;
        // Keeps the size but moves the origin to zero: a requested {10, 20, 110, 70} gives {0, 0,
        // 100, 50}.
        rect = {0, 0, cs.rect.right - cs.rect.left, cs.rect.bottom - cs.rect.top};
        // The counter is shared by all windows of the process, so the first handle is 0x1001 and a
        // destroyed window's handle is not handed out again.
        static uint64_t next = 0x1000;
        handle = ++next;
        return true;
    }
    // Only the handle is cleared; the counters and the creation record can still be checked
    // afterwards.
    void Destroy() override { handle = 0; }
    uint64_t Handle() const override { return handle; }
    Rect ClientRect() const override { return rect; }
    bool IsExposed() const override { return exposed; }
    void Activate() override { ++activations; }
    void SetCursorHidden(bool) override {}
    uint64_t PutRect(const x11::SurfacePixels&, int32_t, int32_t, int32_t w, int32_t h, int32_t,
                     int32_t) override {
        ++puts;
        // Widened before multiplying, so a large area does not overflow 32 bits.
        return uint64_t(w) * uint64_t(h);
    }
    bool HasBackingStore() const override { return *backingStore; }
    uint64_t StoreRects(const x11::SurfacePixels&, const x11::SurfaceCopy* copies, size_t count) override {
        // Copies the rectangles, since the array belongs to the caller and may be gone when a test
        // looks.
        stores.emplace_back(copies, copies + count);
        return 0;
    }
    int puts = 0;
    std::vector<std::vector<x11::SurfaceCopy>> stores; // the rectangles of every StoreRects

    CreateStruct created;
    Rect rect;
    uint64_t handle = 0;
    bool exposed = true;
    int activations = 0;
    std::set<uint64_t>* foreign;
    const bool* backingStore;
};

class FakeBackend : public WindowBackend {
  public:
    std::unique_ptr<NativeWindow> NewNativeWindow(PlatformWindow*) override {
        return std::make_unique<FakeNative>(&foreignWindows, &backingStores);
    }
    void Post(std::function<void()> task) override { queue.push_back(std::move(task)); }
    WindowPoint CursorPos() override { return cursor; }
    uint64_t ForegroundWindow() override { return foreground; }
    WindowPoint ScreenSize() override { return {640, 480}; }
    int ScreenDepth() override { return 24; }
    void Quit(int code) override { quitCode = code; }
    bool ForeignClientRect(uint64_t handle, Rect* out) override {
        // An unregistered handle leaves *out untouched.
        if (!foreignWindows.count(handle)) return false;
        *out = {0, 0, 200, 150};
        return true;
    }
    std::vector<Rect> ScreenRects() override { return screens; }
    void WatchScreens(std::function<void()> changed) override { screenWatcher = std::move(changed); }
    // Runs every posted task, including those the tasks post.
    void RunPosted() {
        while (!queue.empty()) {
            // The task leaves the queue before it runs, so a nested RunPosted starts with the next
            // one instead of repeating it. A task that always posts another keeps this loop from
            // ending.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }

    std::deque<std::function<void()>> queue;
    WindowPoint cursor;
    uint64_t foreground = 0;
    // Stays -1 until Quit is called, which tells Quit(0) from no call.
    int quitCode = -1;
    std::set<uint64_t> foreignWindows;
    bool backingStores = false; // whether the native windows have one
    std::vector<Rect> screens;  // none: the desktop tells no monitors
    // Empty until WatchScreens is called; a test changes screens first, then calls this itself.
    std::function<void()> screenWatcher;
};

class CountingAnimation : public CCAnimation {
  public:
    CCAnimationView* CreateView(const Rect& r, int) override {
        // Counted before the failure check, so refused views are included.
        ++views;
        lastViewRect = r;
        return failViews ? nullptr : new CCAnimationView(r);
    }
    int BuildScene() override { return 1; }
    void Tick(uint32_t) override {}
    void Render(PlumeRegion* surface, CCAnimationView*) override {
        ++renders;
        surface->Present(nullptr);
    }
    void ForgetRegion() override { ++forgets; }

    int views = 0, renders = 0, forgets = 0;
    bool failViews = false;
    Rect lastViewRect;
};

// A window of ours that records the messages sent to it.
class RecordingWindow : public PlatformWindow {
  public:
    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the base class handles it, so messages sent during that handling come
        // later in the list. Lower ids are passed on unrecorded.
        if (message >= 0xC000) received.push_back({message, wParam, lParam});
        return PlatformWindow::WindowProc(message, wParam, lParam);
    }
    struct Message {
        uint32_t id;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> received;
};
