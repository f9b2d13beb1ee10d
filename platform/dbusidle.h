// The idle daemon's services on D-Bus:
// - GNOME's idle time (org.gnome.Mutter.IdleMonitor on the session bus);
// - org.freedesktop.ScreenSaver, which browsers and video players call to
//   keep the saver away, served by us when no one else owns the name;
// - GNOME's session manager's idle inhibitors (InhibitedActions);
// - logind's PrepareForSleep, with a delay lock so the screen is locked
//   before the system sleeps.
// Each is optional: without the bus or the service it is simply not there.
#pragma once

#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QDBusServiceWatcher;

class MutterIdleMonitor : public QObject {
    Q_OBJECT
  public:
    struct Callbacks {
        std::function<void(int64_t idleMs)> idled; // idle for at least the watch's time
        std::function<void()> resumed;
        std::function<void()> gone; // the monitor left the bus: the session has ended
    };
    // Null when the session bus has no idle monitor.
    static std::unique_ptr<MutterIdleMonitor> Open(uint32_t timeoutMs, Callbacks callbacks);

  private slots:
    void OnWatchFired(uint id);

  private:
    MutterIdleMonitor(uint32_t timeoutMs, Callbacks callbacks);
    bool Start();
    void WatchActivity();

    uint32_t timeoutMs;
    Callbacks callbacks;
    uint idleWatch = 0, activeWatch = 0;
    QDBusServiceWatcher* watcher = nullptr;
};

class ScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public:
    // Owns org.freedesktop.ScreenSaver when it is free; null otherwise (the
    // desktop serves it and honours it in its own idle time). inhibited is
    // told whenever there come to be inhibits or no longer are.
    static std::unique_ptr<ScreenSaverService> Own(std::function<void(bool)> inhibited);
    ~ScreenSaverService() override;
    // Whether our saver shows, for GetActive.
    void SetActive(bool active) { saverActive = active; }

  public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);
    bool GetActive();

  private slots:
    void OnCallerGone(const QString& service);

  private:
    explicit ScreenSaverService(std::function<void(bool)> inhibited);
    void Changed(bool before);

    struct Hold {
        QString caller, application, reason;
    };
    std::function<void(bool)> inhibited;
    std::map<uint, Hold> holds;
    uint nextCookie = 1;
    bool saverActive = false;
    QDBusServiceWatcher* callers = nullptr;
};

class SessionInhibitWatch : public QObject {
    Q_OBJECT
  public:
    // Null without GNOME's session manager; idleInhibited follows the idle
    // bit of its InhibitedActions.
    static std::unique_ptr<SessionInhibitWatch> Open(std::function<void(bool)> idleInhibited);

  private slots:
    void Reread();

  private:
    explicit SessionInhibitWatch(std::function<void(bool)> idleInhibited);
    std::function<void(bool)> idleInhibited;
    bool last = false;
};

class SleepWatch : public QObject {
    Q_OBJECT
  public:
    // Null without logind on the system bus. prepareForSleep(true) comes
    // before the system sleeps, (false) when it is back.
    static std::unique_ptr<SleepWatch> Open(std::function<void(bool)> prepareForSleep);
    // The delay lock: taken while waiting, so the lock command gets its
    // moment before the sleep; let go once it has been started.
    void TakeDelay();
    void ReleaseDelay();

  private slots:
    void OnPrepareForSleep(bool going);

  private:
    explicit SleepWatch(std::function<void(bool)> prepareForSleep);
    std::function<void(bool)> prepareForSleep;
    QDBusUnixFileDescriptor delay;
};
