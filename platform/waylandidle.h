// The compositor's word on idle time: ext-idle-notify-v1, else KDE's older
// org_kde_kwin_idle (sway 1.7 and KWin offer one of them). The connection
// also tells when the compositor goes away, which ends the idle daemon.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

struct wl_display;
class QSocketNotifier;

class WaylandIdle : public QObject {
    Q_OBJECT
  public:
    struct Callbacks {
        std::function<void()> idled;   // no input for the timeout
        std::function<void()> resumed; // input again
        std::function<void()> gone;    // the compositor closed the connection
    };

    // Connects to $WAYLAND_DISPLAY; null when no compositor answers.
    static std::unique_ptr<WaylandIdle> Connect(Callbacks callbacks);
    ~WaylandIdle() override;

    // Asks for idle notifications after timeoutMs without input; false when
    // the compositor offers neither protocol (or no seat). protocol: which one.
    bool WatchIdle(uint32_t timeoutMs, std::string& protocol);

    // The globals the registry announced (filled by the registry's listener).
    struct Globals;

  private:
    WaylandIdle(wl_display* display, Callbacks callbacks);
    void Dispatch();

    wl_display* display;
    Callbacks callbacks;
    std::unique_ptr<Globals> globals;
    QSocketNotifier* notifier = nullptr;
};
