// The message side of our windows: routing, posting, the window table and the
// main-window rule. Nothing here touches the desktop; the backend does.
#include "platform/platformwindow.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

WindowBackend* backend = nullptr;
PlatformWindow* mainWindow = nullptr;

// Live windows by serial, so that a posted message never reaches a window
// that has deleted itself meanwhile.
std::map<uint64_t, PlatformWindow*>& LiveWindows() {
    static std::map<uint64_t, PlatformWindow*> windows;
    return windows;
}
uint64_t nextSerial = 1;

} // namespace

void SetWindowBackend(WindowBackend* b) {
    backend = b;
}
WindowBackend* GetWindowBackend() {
    return backend;
}

PlatformWindow::PlatformWindow() : serial(nextSerial++) {
    LiveWindows()[serial] = this;
}

PlatformWindow::~PlatformWindow() {
    LiveWindows().erase(serial);
    if (mainWindow == this) mainWindow = nullptr;
    // A window deleted while it still has its native side (an owner deleting
    // a non-auto-delete window) goes without its messages: the handlers of a
    // half-destroyed derived object must not run.
    if (native) {
        native->Destroy();
        native.reset();
    }
}

bool PlatformWindow::CreateEx(const CreateStruct& cs) {
    if (native || !backend) return false;
    return CreateOn(cs, backend->NewNativeWindow(this));
}

bool PlatformWindow::CreateOn(const CreateStruct& cs, std::unique_ptr<NativeWindow> w) {
    if (native || !backend || !w) return false;
    parent = (cs.style & WS_CHILD) ? cs.parent : nullptr;
    owner = (cs.style & WS_CHILD) ? nullptr : cs.parent;
    foreignParent = cs.foreignParent;
    if (!w->Create(cs)) {
        // Failed creation always ends with the last message, so an
        // auto-deleting object is gone whichever step failed.
        WindowProc(WM_NCDESTROY, 0, 0);
        return false;
    }
    native = std::move(w);
    const uint64_t self = serial;
    LRESULT answer = WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    if (LiveWindows().count(self) == 0) return false; // deleted itself in its handler
    if (answer == -1) {
        DestroyWindow();
        return false;
    }
    return true;
}

bool PlatformWindow::DestroyWindow() {
    if (!native || destroying) return false;
    destroying = true;
    const bool wasMain = mainWindow == this;
    WindowProc(WM_DESTROY, 0, 0);
    native->Destroy();
    native.reset();
    destroying = false;
    if (wasMain) mainWindow = nullptr;
    // The last message; an auto-deleting object is gone after it.
    WindowProc(WM_NCDESTROY, 0, 0);
    if (wasMain && backend) backend->Quit(0);
    return true;
}

void PlatformWindow::NativeWindowLost() {
    if (!native) return;
    // The native window no longer exists: run the messages, skip the request
    // to destroy what the window system already destroyed.
    if (destroying) return;
    destroying = true;
    const bool wasMain = mainWindow == this;
    WindowProc(WM_DESTROY, 0, 0);
    native.reset();
    destroying = false;
    if (wasMain) mainWindow = nullptr;
    WindowProc(WM_NCDESTROY, 0, 0);
    if (wasMain && backend) backend->Quit(0);
}

LRESULT PlatformWindow::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(*reinterpret_cast<const CreateStruct*>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        PostNcDestroy();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
        OnSize(static_cast<int32_t>(lParam & 0xFFFF), static_cast<int32_t>((lParam >> 16) & 0xFFFF));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(PointFromParam(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(PointFromParam(lParam));
        return 0;
    case WM_DISPLAYCHANGE:
        return OnDisplayChange();
    case WM_QUERYNEWPALETTE:
        return OnQueryNewPalette();
    case WM_PALETTECHANGED:
        OnPaletteChanged(FromHandle(static_cast<uint64_t>(wParam)));
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT PlatformWindow::DefWindowProc(uint32_t message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow();
    return 0;
}

int PlatformWindow::OnCreate(const CreateStruct&) {
    return 0;
}

LRESULT PlatformWindow::SendMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

void PlatformWindow::PostMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!backend) return;
    const uint64_t target = serial;
    backend->Post([target, message, wParam, lParam] {
        auto it = LiveWindows().find(target);
        if (it == LiveWindows().end()) return;
        PlatformWindow* w = it->second;
        // A window whose native side is gone takes no more messages, so a
        // second posted close finds nothing to do.
        if (!w->native) return;
        w->WindowProc(message, wParam, lParam);
    });
}

void PlatformWindow::RedrawNow() {
    if (native) WindowProc(WM_PAINT, 0, 0);
}

void PlatformWindow::GetClientRect(Rect* out) const {
    *out = native ? native->ClientRect() : Rect{};
}

PlatformWindow* PlatformWindow::GetParent() const {
    return parent ? parent : owner;
}

uint64_t PlatformWindow::GetHandle() const {
    return native ? native->Handle() : 0;
}

void PlatformWindow::SetActiveWindow() {
    if (native) native->Activate();
}

void PlatformWindow::MoveWindow(const Rect& rect) {
    if (native) native->SetGeometry(rect);
}

void PlatformWindow::SetClientSize(int32_t width, int32_t height) {
    if (!native) return;
    WindowProc(WM_SIZE, 0, static_cast<LPARAM>((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
}

PlatformWindow* PlatformWindow::FromHandle(uint64_t handle) {
    if (handle == 0) return nullptr;
    for (auto& [serial, w] : LiveWindows())
        if (w->native && w->native->Handle() == handle) return w;
    return nullptr;
}

void PlatformWindow::Broadcast(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // By serial: a handler may destroy or delete windows on the way.
    std::vector<uint64_t> serials;
    for (auto& [serial, w] : LiveWindows())
        serials.push_back(serial);
    for (uint64_t s : serials) {
        auto it = LiveWindows().find(s);
        if (it != LiveWindows().end() && it->second->native) it->second->WindowProc(message, wParam, lParam);
    }
}

PaintContext::PaintContext(PlatformWindow* window) {
    NativeWindow* n = window->Native();
    Rect r = n ? n->ClientRect() : Rect{};
    clipEmpty = !n || !n->IsExposed() || IsRectEmpty(r);
}

uint32_t RegisterWindowMessage(std::string_view name) {
    static std::mutex lock;
    static std::map<std::string, uint32_t, std::less<>> registered;
    std::lock_guard<std::mutex> hold(lock);
    auto it = registered.find(name);
    if (it != registered.end()) return it->second;
    const uint32_t id = 0xC000u + static_cast<uint32_t>(registered.size());
    registered.emplace(std::string(name), id);
    return id;
}

void SetMainWindow(PlatformWindow* window) {
    mainWindow = window;
}
PlatformWindow* GetMainWindow() {
    return mainWindow;
}

uint64_t GetForegroundWindow() {
    return backend ? backend->ForegroundWindow() : 0;
}
WindowPoint GetCursorPos() {
    return backend ? backend->CursorPos() : WindowPoint{};
}
bool GetForeignClientRect(uint64_t handle, Rect* out) {
    return backend && handle != 0 && backend->ForeignClientRect(handle, out);
}
int GetScreenWidth() {
    return backend ? backend->ScreenSize().x : 0;
}
int GetScreenHeight() {
    return backend ? backend->ScreenSize().y : 0;
}
std::vector<Rect> GetScreenRects() {
    std::vector<Rect> rects;
    if (backend) rects = backend->ScreenRects();
    std::erase_if(rects, [](const Rect& r) { return IsRectEmpty(r); });
    if (rects.empty()) rects.push_back({0, 0, GetScreenWidth(), GetScreenHeight()});
    return rects;
}
Rect GetPrimaryScreenRect() {
    return GetScreenRects().front();
}
void WatchScreens(std::function<void()> changed) {
    if (backend) backend->WatchScreens(std::move(changed));
}
