// PlatformWindow: our stand-in for the Windows window object. A window is a
// message handler (WindowProc with the WM_* numbers the window classes are
// written against) over a native window that a backend supplies: the Qt/X11
// backend on the desktop, a scripted fake in unit tests. Posted messages go
// through the backend's queue and find their window by serial number, so a
// close posted twice, or to a window that deleted itself, acts at most once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.h"       // Rect: window rectangles follow the same rules
#include "platform/ximage.h" // SurfacePixels: what a surface hands over to be shown

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// The window messages the window classes handle. The numbers are the ones the
// message tables were designed around; nothing outside this process sees them.
enum : uint32_t {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_NCDESTROY = 0x0082,
    WM_NCACTIVATE = 0x0086,
    WM_KEYDOWN = 0x0100,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_MBUTTONDOWN = 0x0207,
    WM_QUERYNEWPALETTE = 0x030F,
    WM_PALETTECHANGED = 0x0311,
    WM_DISPLAYCHANGE = 0x007E,
};

// Key messages carry the virtual-key code of the keys the windows act on,
// else the desktop's own key number.
enum : WPARAM {
    VK_ESCAPE = 0x1B,
};

enum : WPARAM {
    SC_CLOSE = 0xF060,
    SC_SCREENSAVE = 0xF140,
};

// Window style bits, as far as the windows here use them.
enum : uint32_t {
    WS_POPUP = 0x80000000u,
    WS_CHILD = 0x40000000u,
    WS_VISIBLE = 0x10000000u,
    WS_CLIPSIBLINGS = 0x04000000u,
    WS_MAXIMIZE = 0x01000000u, // shown maximized: the window manager keeps its frame on the screen
};
enum : uint32_t {
    WS_EX_TOPMOST = 0x00000008u,
    WS_EX_NOACTIVATE = 0x08000000u, // never takes the input focus
};

struct WindowPoint {
    int32_t x = 0, y = 0;
};

// Mouse messages carry client coordinates as two signed 16-bit halves.
inline LPARAM MakePointParam(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) |
                               ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}
inline WindowPoint PointFromParam(LPARAM p) {
    return {static_cast<int16_t>(p & 0xFFFF), static_cast<int16_t>((p >> 16) & 0xFFFF)};
}

// What a window class asks of the window it creates.
struct WindowClassInfo {
    bool ownDC = true; // CS_OWNDC: the window keeps its device context
    bool blackBackground = true;
    bool invisibleCursor = false; // the class cursor is the blank one
};

struct CreateStruct {
    WindowClassInfo windowClass;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    Rect rect;                              // position and size, in the parent's client coordinates
    class PlatformWindow* parent = nullptr; // our own parent or owner
    uint64_t foreignParent = 0;             // a native parent outside this process (X window id)
    // The child keeps filling its parent's inside when the parent is resized.
    bool fillParent = false;
    std::string title; // what the window manager shows in a top-level window's title bar
};

// Sent by the backend before the paint of a native expose: what the window
// showed is lost, so the next frame must present all of it.
inline constexpr uint32_t WM_PAVO_EXPOSED = 0x0400;

class PlatformWindow;

// The native side of one window. Its owner forwards every native event as a
// message to PlatformWindow::Dispatch.
class NativeWindow {
  public:
    virtual ~NativeWindow() = default;
    // Makes the native window; false when the platform refuses (a parent that
    // names no window, no display).
    virtual bool Create(const CreateStruct& cs) = 0;
    virtual void Destroy() = 0;
    virtual uint64_t Handle() const = 0;
    virtual Rect ClientRect() const = 0;
    // True while some part of the window can be seen (the paint clip box).
    virtual bool IsExposed() const = 0;
    virtual void Activate() = 0;
    virtual void SetCursorHidden(bool hidden) = 0;
    // Shows columns x0..x0+w-1 of surface rows row0..row0+h-1 with the top
    // of the block on line destY; answers the pixels sent. A native window
    // that shows no surfaces (a dialog's own) sends nothing.
    virtual uint64_t PutRect(const x11::SurfacePixels& /*pixels*/, int32_t /*x0*/, int32_t /*row0*/,
                             int32_t /*w*/, int32_t /*h*/, int32_t /*destX*/, int32_t /*destY*/) {
        return 0;
    }
    // True colour where no memory is shared with an X server: whether the
    // window has a buffer of the window system's own (a backing store) that
    // StoreRects fills.
    virtual bool HasBackingStore() const { return false; }
    // Copies the rectangles of a surface into that buffer and shows exactly
    // them; answers the pixels copied.
    virtual uint64_t StoreRects(const x11::SurfacePixels& /*pixels*/, const x11::SurfaceCopy* /*copies*/,
                                size_t /*count*/) {
        return 0;
    }
    // Moves and sizes a top-level window (screen coordinates); a new size
    // comes back as WM_SIZE.
    virtual void SetGeometry(const Rect& /*rect*/) {}
};

// What the desktop offers beyond single windows.
class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    virtual std::unique_ptr<NativeWindow> NewNativeWindow(PlatformWindow* owner) = 0;
    // Queues a task to run from the event loop after the current message.
    virtual void Post(std::function<void()> task) = 0;
    virtual WindowPoint CursorPos() = 0;
    // The active window of the desktop (any client), 0 when there is none.
    virtual uint64_t ForegroundWindow() = 0;
    virtual WindowPoint ScreenSize() = 0;
    virtual int ScreenDepth() = 0;
    // The whole program ends (its main window went away).
    virtual void Quit(int code) = 0;
    // The inside of a native window outside this process; false when the
    // handle names no window.
    virtual bool ForeignClientRect(uint64_t handle, Rect* out) = 0;
    // The monitors, in screen coordinates, the primary one first; empty when
    // the desktop tells none.
    virtual std::vector<Rect> ScreenRects() { return {}; }
    // Runs `changed` from the event loop whenever monitors come, go or change
    // place or size. One watcher at a time; null stops watching.
    virtual void WatchScreens(std::function<void()> /*changed*/) {}
};

// Installs the backend the windows run on (the desktop layer installs the Qt
// one at start-up; tests install a fake). Not owned.
void SetWindowBackend(WindowBackend* backend);
WindowBackend* GetWindowBackend();

class PlatformWindow {
  public:
    PlatformWindow();
    virtual ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // Makes the native window and delivers WM_CREATE; on a creation handler
    // answering -1 the window is destroyed again and false returned.
    bool CreateEx(const CreateStruct& cs);
    // The same over a native window that exists already (a Qt dialog's own,
    // say) instead of one the backend makes.
    bool CreateOn(const CreateStruct& cs, std::unique_ptr<NativeWindow> adopted);
    // Sends WM_DESTROY and WM_NCDESTROY and drops the native window; after the
    // last message the object may have deleted itself (PostNcDestroy).
    bool DestroyWindow();
    bool HasWindow() const { return native != nullptr; }

    // Every message goes through here; the default routes to the handlers.
    virtual LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);

    // Delivered synchronously (SendMessage) or from the event loop (PostMessage).
    LRESULT SendMessage(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostMessage(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Repaints at once, without erasing (RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW).
    void RedrawNow();

    void GetClientRect(Rect* out) const;
    // The parent of a child window, else the owner of a top-level one.
    PlatformWindow* GetParent() const;
    PlatformWindow* GetOwner() const { return owner; }
    void SetOwner(PlatformWindow* window) { owner = window; }
    // The native parent outside this process, 0 if none.
    uint64_t GetForeignParent() const { return foreignParent; }
    uint64_t GetHandle() const;
    void SetActiveWindow();
    // The window system told us the native window is gone already (its
    // foreign parent was destroyed): destroy the object side only.
    void NativeWindowLost();
    // The native window changed size (a foreign parent resized us).
    void SetClientSize(int32_t width, int32_t height);
    // Moves and sizes a top-level window (screen coordinates).
    void MoveWindow(const Rect& rect);

    // Looks a native handle up among this process's windows.
    static PlatformWindow* FromHandle(uint64_t handle);
    // Sends a message to every window that has its native side.
    static void Broadcast(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Entry point for the backend: one native event as a message.
    LRESULT Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    }
    NativeWindow* Native() const { return native.get(); }

  protected:
    // Handlers reached through the default WindowProc. Answers as the messages
    // define them (creation: 0 to go on, -1 to fail).
    virtual int OnCreate(const CreateStruct& cs);
    virtual void OnDestroy() {}
    virtual void OnPaint() {}
    virtual void OnSize(int32_t /*width*/, int32_t /*height*/) {}
    // Client coordinates of the pointer.
    virtual void OnLButtonDown(WindowPoint /*at*/) {}
    virtual void OnLButtonUp(WindowPoint /*at*/) {}
    virtual LRESULT OnDisplayChange() { return 0; }
    virtual LRESULT OnQueryNewPalette() { return 0; }
    virtual void OnPaletteChanged(PlatformWindow* /*focusWindow*/) {}
    // The last message: the native window is gone.
    virtual void PostNcDestroy() {}

  private:
    std::unique_ptr<NativeWindow> native;
    PlatformWindow* parent = nullptr;
    PlatformWindow* owner = nullptr;
    uint64_t foreignParent = 0;
    uint64_t serial;
    bool destroying = false;
    friend class PaintContext;
};

// BeginPaint/EndPaint around a paint handler: validates the window and tells
// whether anything of it can be seen.
class PaintContext {
  public:
    explicit PaintContext(PlatformWindow* window);
    bool ClipBoxEmpty() const { return clipEmpty; }

  private:
    bool clipEmpty;
};

// RegisterWindowMessage: the same name always gives the same number, in the
// range private to registered messages (0xC000 and up).
uint32_t RegisterWindowMessage(std::string_view name);

// The program's main window: when it is destroyed the program ends.
void SetMainWindow(PlatformWindow* window);
PlatformWindow* GetMainWindow();

// The desktop's active window, as one of ours when it is ours.
uint64_t GetForegroundWindow();
bool GetForeignClientRect(uint64_t handle, Rect* out);
WindowPoint GetCursorPos();
int GetScreenWidth();
int GetScreenHeight();
// The monitors, the primary first; never empty: without word from the desktop
// the whole screen, (0, 0, GetScreenWidth(), GetScreenHeight()).
std::vector<Rect> GetScreenRects();
// The primary monitor: where a window "over the screen" goes.
Rect GetPrimaryScreenRect();
void WatchScreens(std::function<void()> changed);
