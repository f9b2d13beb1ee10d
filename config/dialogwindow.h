// Our windows' side of a Qt dialog: a PlatformWindow whose native window is
// the dialog's own, so that animation windows can be its children, the
// benchmark and test runs can report to it ("PavoSpeed") and posted
// messages reach it like any other window.
#pragma once

#include "platform/platformwindow.h"

#include <functional>

class QWidget;

class DialogWindow : public PlatformWindow {
  public:
    // Every message goes to handler first; it answers true when it took it.
    using Handler = std::function<bool(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* answer)>;
    explicit DialogWindow(Handler handler) : handler(std::move(handler)) {}

    // Makes widget (already built, not owned) this window's native side,
    // owned by owner (may be null). Delivers WM_CREATE.
    bool Attach(QWidget* widget, PlatformWindow* owner);

  protected:
    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;

  private:
    Handler handler;
};

// WM_COMMAND: a control's notification; the dialog uses it for its posted
// Reset click (wParam = the button's id).
inline constexpr uint32_t kCommandMessage = 0x0111;
