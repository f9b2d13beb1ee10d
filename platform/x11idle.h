// The X server's idle counter (MIT-SCREEN-SAVER), read when asked; whether a
// client holds XScreenSaverSuspend (its suspension is a resource of that
// client, which X-Resource lists); whether DPMS has the monitor off. The
// server's own blanking and DPMS settings are only read, never changed.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

struct _XDisplay;
class QSocketNotifier;

class X11Idle : public QObject {
    Q_OBJECT
  public:
    struct Reading {
        int64_t idleMs = 0;
        bool suspended = false;  // some client holds XScreenSaverSuspend
        bool displayOff = false; // DPMS standby, suspend or off
    };

    // Opens $DISPLAY; null when there is none or it lacks MIT-SCREEN-SAVER.
    // gone: the server closed the connection (the program then ends: Xlib
    // does not come back from a lost connection).
    static std::unique_ptr<X11Idle> Open(std::function<void()> gone);
    ~X11Idle() override;

    Reading Read();

  private:
    explicit X11Idle(_XDisplay* display);
    void Drain();

    _XDisplay* display;
    bool hasXRes = false;
    bool hasDpms = false;
    QSocketNotifier* notifier = nullptr;
};
