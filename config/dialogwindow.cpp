// A Qt widget as the native side of one of our windows. PlatformWindow asks
// the backend for its native window; for a widget that exists already a
// backend that hands over just that one stands in while the window is made.
#include "config/dialogwindow.h"

#include <QWidget>

#include <memory>

namespace {

class WidgetNativeWindow : public NativeWindow {
  public:
    explicit WidgetNativeWindow(QWidget* widget) : widget(widget) {}
    bool Create(const CreateStruct&) override { return widget != nullptr; }
    void Destroy() override {
        if (widget) widget->hide();
        widget = nullptr;
    }
    uint64_t Handle() const override { return widget ? static_cast<uint64_t>(widget->winId()) : 0; }
    Rect ClientRect() const override {
        return widget ? Rect{0, 0, widget->width(), widget->height()} : Rect{};
    }
    bool IsExposed() const override { return widget && widget->isVisible(); }
    void Activate() override {
        if (!widget) return;
        widget->raise();
        widget->activateWindow();
    }
    void SetCursorHidden(bool) override {}
    // Nothing renders into the dialog itself; its preview is a window of its own.
    uint64_t PutRect(const x11::SurfacePixels&, int32_t, int32_t, int32_t, int32_t, int32_t,
                     int32_t) override {
        return 0;
    }

  private:
    QWidget* widget;
};

class HandOverBackend : public WindowBackend {
  public:
    HandOverBackend(WindowBackend* real, std::unique_ptr<NativeWindow> native)
        : real(real), native(std::move(native)) {}
    std::unique_ptr<NativeWindow> NewNativeWindow(PlatformWindow*) override { return std::move(native); }
    void Post(std::function<void()> task) override { real->Post(std::move(task)); }
    WindowPoint CursorPos() override { return real->CursorPos(); }
    uint64_t ForegroundWindow() override { return real->ForegroundWindow(); }
    WindowPoint ScreenSize() override { return real->ScreenSize(); }
    int ScreenDepth() override { return real->ScreenDepth(); }
    void Quit(int code) override { real->Quit(code); }
    bool ForeignClientRect(uint64_t handle, Rect* out) override {
        return real->ForeignClientRect(handle, out);
    }
    std::vector<Rect> ScreenRects() override { return real->ScreenRects(); }
    void WatchScreens(std::function<void()> changed) override { real->WatchScreens(std::move(changed)); }

  private:
    WindowBackend* real;
    std::unique_ptr<NativeWindow> native;
};

} // namespace

bool DialogWindow::Attach(QWidget* widget, PlatformWindow* owner) {
    WindowBackend* real = GetWindowBackend();
    if (!real || !widget) return false;
    widget->winId(); // the dialog needs its X window before children embed in it
    HandOverBackend handOver(real, std::make_unique<WidgetNativeWindow>(widget));
    SetWindowBackend(&handOver);
    CreateStruct cs;
    cs.style = WS_POPUP;
    cs.rect = {widget->x(), widget->y(), widget->x() + widget->width(), widget->y() + widget->height()};
    cs.parent = owner;
    const bool made = CreateEx(cs);
    SetWindowBackend(real);
    return made;
}

LRESULT DialogWindow::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (handler && handler(message, wParam, lParam, &answer)) return answer;
    return PlatformWindow::WindowProc(message, wParam, lParam);
}
