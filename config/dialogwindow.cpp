// A Qt widget as the native side of one of our windows: the window is made
// on the widget's own native window.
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

} // namespace

bool DialogWindow::Attach(QWidget* widget, PlatformWindow* owner) {
    if (!GetWindowBackend() || !widget) return false;
    widget->winId(); // the dialog needs its X window before children embed in it
    CreateStruct cs;
    cs.style = WS_POPUP;
    cs.rect = {widget->x(), widget->y(), widget->x() + widget->width(), widget->y() + widget->height()};
    cs.parent = owner;
    return CreateOn(cs, std::make_unique<WidgetNativeWindow>(widget));
}

LRESULT DialogWindow::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (handler && handler(message, wParam, lParam, &answer)) return answer;
    return PlatformWindow::WindowProc(message, wParam, lParam);
}
