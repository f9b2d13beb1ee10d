// The idle daemon: the desktop's idle sources and inhibitors feed the plain
// IdleMachine; its answers start the saver and the lock command. All of it
// waits on Qt's event loop (the sources' descriptors, D-Bus, the children's
// ends, one timer set to the machine's next moment): nothing spins.
#include "app/idledaemon.h"

#include "app/idlemachine.h"
#include "app/instanceguard.h"
#include "platform/application.h"
#include "platform/dbusidle.h"
#include "platform/waylandidle.h"
#include "platform/x11idle.h"
#include "settings/idlesettings.h"
#include "settings/profile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The steady clock does not jump when the wall clock is set. All times given to the machine must
// come from here, because it compares them with each other.
int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Say(const std::string& line) {
    std::fprintf(stderr, "pavocube: %s\n", line.c_str());
    std::fflush(stderr);
}

// One daemon per session: the display names the session (a user may have
// more than one, and they share XDG_RUNTIME_DIR).
std::string DaemonLockPath() {
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* x = getenv("DISPLAY");
    std::string name = wayland && *wayland ? wayland : x && *x ? x : "";
    // WAYLAND_DISPLAY may be a full path, whose slashes would otherwise name folders.
    for (char& c : name)
        if (c == '/' || c == ':') c = '_';
    std::string path = InstanceGuardPath(DefaultProfilePath().substr(0, DefaultProfilePath().rfind('/')));
    // Only the folder of the guard's path is kept; the file name is the daemon's own.
    return path.substr(0, path.rfind('/')) + "/PavoCube-idle" + (name.empty() ? "" : "-" + name) + ".lock";
}

// SIGTERM and SIGINT end the daemon through the event loop, so that the
// saver it started goes with it.
int signalPipe[2] = {-1, -1};
// A signal handler may call very little, and nothing of Qt; write is allowed. The byte wakes the
// notifier in RunIdleDaemon, which calls Quit from the event loop.
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
}

// Joins the idle sources, the machine and the child processes. Each event is passed to the machine
// with the current time, and the answer goes to Apply, which starts processes and sets the timer.
// The ends of those processes return to the machine as events. Everything runs on the event loop's
// thread, so there are no locks, but Apply can be entered again from within itself.
class Daemon : public QObject {
  public:
    Daemon(const IdleSettings& settings, std::string program)
        : settings(settings), program(std::move(program)),
          machine(IdleTimes{int64_t(settings.after) * 1000, int64_t(settings.lockAfter) * 1000}),
          counter(int64_t(settings.after) * 1000) {
        wakeTimer.setSingleShot(true);
        // A coarse timer may fire a little early. That is harmless: before the due moment the
        // machine starts nothing and names the same moment again, and Apply sets the timer for the
        // rest.
        wakeTimer.setTimerType(Qt::CoarseTimer);
        connect(&wakeTimer, &QTimer::timeout, this, [this] { Apply(machine.Tick(Now())); });
        readTimer.setSingleShot(true);
        connect(&readTimer, &QTimer::timeout, this, [this] { ReadX(); });
    }

    ~Daemon() override { StopSaver(); }

    // The first source the session offers, in order; false when none.
    bool OpenSource() {
        const uint32_t afterMs = uint32_t(settings.after) * 1000;
        if (getenv("WAYLAND_DISPLAY") && *getenv("WAYLAND_DISPLAY")) {
            // The compositor reports only after the whole period has passed, so the idle time
            // began that much earlier. With after at 300 s, a report at 1,000,000 ms gives 700,000
            // as the start, and the saver is due at once unless an inhibitor or a wake-up has
            // moved the count.
            wayland = WaylandIdle::Connect({
                [this] { Apply(machine.UserIdle(Now(), Now() - int64_t(settings.after) * 1000)); },
                [this] { Apply(machine.UserActive(Now())); },
                [this] { DisplayGone(); },
            });
            std::string protocol;
            if (wayland && wayland->WatchIdle(afterMs, protocol)) {
                source = "the Wayland compositor (" + protocol + ")";
                return true;
            }
            // The connection stays: its end is the session's end.
        }
        // This monitor passes on how long the user has been idle, so the start is worked out from
        // that instead of from the setting.
        mutter = MutterIdleMonitor::Open(
            afterMs, {
                         [this](int64_t ms) { Apply(machine.UserIdle(Now(), Now() - ms)); },
                         [this] { Apply(machine.UserActive(Now())); },
                         [this] { DisplayGone(); },
                     });
        if (mutter) {
            source = "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)";
            return true;
        }
        // Not tried once a Wayland connection exists: the X server there is normally Xwayland,
        // which does not see input meant for native Wayland windows.
        if (!wayland && getenv("DISPLAY") && *getenv("DISPLAY")) {
            // The callback captures nothing and reaches the saver through the static member. It
            // kills at once, without the wait in StopSaver.
            x11 = X11Idle::Open([] {
                Say("the X display has gone; ending");
                QProcess* saver = current;
                if (saver) saver->kill();
            });
            if (x11) {
                source = "the X server (MIT-SCREEN-SAVER)";
                // The first reading gives the counter its starting point and sets readTimer, which
                // ReadX then sets anew each time. The service is not open yet, so StartSaver has
                // to cope with a null one.
                ReadX();
                return true;
            }
        }
        return false;
    }

    void OpenInhibitors() {
        // Each inhibitor has its own bit in the machine, so one that ends cannot lift another that
        // still holds.
        service = ScreenSaverService::Own(
            [this](bool on) { Apply(machine.Inhibit(IdleInhibitor::ScreenSaverService, on, Now())); });
        session = SessionInhibitWatch::Open(
            [this](bool on) { Apply(machine.Inhibit(IdleInhibitor::SessionManager, on, Now())); });
        // With locking on, a delay lock is held while the daemon waits, so
        // that the lock command runs before the system sleeps; it is let go
        // a moment after the command starts (or at once when none does), and
        // taken again once the system is back.
        sleep = SleepWatch::Open([this](bool going) {
            const IdleCommands c = machine.Sleep(going, Now());
            // Must come before the test of locker, which RunLock sets. With an empty command, or
            // one that fails at once, locker is null afterwards and the delay ends without the
            // wait.
            Apply(c);
            if (!going) {
                if (settings.lockAfter > 0) sleep->TakeDelay();
            } else if (c.runLock && locker) {
                QTimer::singleShot(1000, this, [this] { sleep->ReleaseDelay(); });
            } else {
                sleep->ReleaseDelay();
            }
        });
        if (sleep && settings.lockAfter > 0) sleep->TakeDelay();
    }

    const std::string& Source() const { return source; }
    bool ServesScreenSaver() const { return service != nullptr; }

    void Quit() {
        StopSaver();
        QCoreApplication::exit(0);
    }

  private:
    void DisplayGone() {
        Say("the session's display has gone; ending");
        Quit();
    }

    // The inhibitors are passed on before the idle time, so a suspended or dark screen holds back
    // a saver that this same reading would start. Activity goes before idleness, because
    // UserActive clears what the last idle period decided and UserIdle then opens the new one.
    void ReadX() {
        const int64_t now = Now();
        const X11Idle::Reading r = x11->Read();
        Apply(machine.Inhibit(IdleInhibitor::XSuspend, r.suspended, now));
        Apply(machine.Inhibit(IdleInhibitor::DisplayOff, r.displayOff, now));
        // The next reading is planned for when the limit could first be reached: with a limit of
        // 300,000 ms and 120,000 ms idle, that is 180,000 ms away. Once idle, the short interval
        // is used so that new input is noticed soon.
        const IdleCounter::Reading c = counter.Read(now, r.idleMs);
        if (c.activity) Apply(machine.UserActive(now));
        if (c.idle) Apply(machine.UserIdle(now, c.idleSince));
        // A suspension or a dark monitor is only seen by reading: keep
        // looking each second while one holds.
        const int64_t next = (r.suspended || r.displayOff) ? IdleCounter::kMinReadIntervalMs : c.nextReadMs;
        readTimer.start(std::chrono::milliseconds(next));
    }

    // Every answer of the machine has to pass through here; a dropped one would lose a start it
    // already counts as made, and leave the timer at an old moment. NextWake is asked last because
    // RunLock and StartSaver may call Apply again and change it.
    void Apply(const IdleCommands& c) {
        if (!c.note.empty()) Say(c.note);
        if (c.runLock) RunLock();
        if (c.startSaver) StartSaver();
        // The moment may have passed while the commands ran; a timer takes no negative interval,
        // so it becomes 0.
        if (auto at = machine.NextWake())
            wakeTimer.start(std::chrono::milliseconds(std::max<int64_t>(*at - Now(), 0)));
        else
            wakeTimer.stop();
    }

    void StartSaver() {
        auto* saver = new QProcess(this);
        // Set before start(), which may report a failure at once: SaverGone ignores any process
        // that is not the current one.
        current = saver;
        saver->setProgram(QString::fromStdString(program));
        saver->setArguments({QStringLiteral("/s")});
        saver->setProcessChannelMode(QProcess::ForwardedChannels);
        saver->setInputChannelMode(QProcess::ForwardedInputChannel);
        connect(saver, &QProcess::finished, this, [this, saver](int code, QProcess::ExitStatus status) {
            SaverGone(saver, status == QProcess::CrashExit || code != 0);
        });
        // Only a failed start is handled here, since finished does not follow it. A crash raises
        // both signals and is left to the handler above.
        connect(saver, &QProcess::errorOccurred, this, [this, saver](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                Say("the saver could not be started: " + saver->errorString().toStdString());
                SaverGone(saver, true);
            }
        });
        // Before start(), so that the SetActive(false) of an immediate failure comes second and
        // stands.
        if (service) service->SetActive(true);
        saver->start();
    }

    // Clears current before telling the machine, because Apply may start the next saver straight
    // away after a quick failure. The process object is deleted later, as this runs inside one of
    // its own signals.
    void SaverGone(QProcess* saver, bool failed) {
        if (saver != current) return;
        current = nullptr;
        saver->deleteLater();
        if (service) service->SetActive(false);
        Apply(machine.SaverEnded(Now(), failed));
    }

    // Disconnects before ending the process; otherwise its end would reach SaverGone during the
    // wait and the machine could start another. The saver gets 2 s to end by itself before it is
    // killed. A second call, from the destructor after Quit, finds current null and returns.
    void StopSaver() {
        if (!current) return;
        QProcess* saver = current;
        current = nullptr;
        saver->disconnect(this);
        saver->terminate();
        if (!saver->waitForFinished(2000)) saver->kill();
    }

    void RunLock() {
        if (locker) return; // the last one still has the screen
        // Split into words with quotes respected, but not run by a shell: "swaylock -c 000000"
        // works, while pipes and variables are passed on as plain text.
        const QStringList words = QProcess::splitCommand(QString::fromStdString(settings.lockCommand));
        if (words.isEmpty()) return;
        locker = new QProcess(this);
        locker->setProgram(words.front());
        locker->setArguments(words.mid(1));
        locker->setProcessChannelMode(QProcess::ForwardedChannels);
        // locker is cleared before Apply, which might run the lock again. If this was the last
        // inhibitor, the idle time counts from now, so with after at 300 s the next saver comes
        // 300 s after the locker's end at the earliest.
        auto done = [this] {
            locker->deleteLater();
            locker = nullptr;
            Apply(machine.Inhibit(IdleInhibitor::Locker, false, Now()));
        };
        // A command that puts itself in the background ends here at once, so it holds the saver
        // back only for that moment.
        connect(locker, &QProcess::finished, this, [this, done](int code, QProcess::ExitStatus status) {
            if (status == QProcess::CrashExit || code != 0)
                Say("the lock command failed (" +
                    (status == QProcess::CrashExit ? std::string("it crashed")
                                                   : "status " + std::to_string(code)) +
                    "): " + settings.lockCommand);
            done();
        });
        connect(locker, &QProcess::errorOccurred, this, [this, done](QProcess::ProcessError e) {
            // Other errors are followed by finished or leave the process running; calling done
            // twice would use a null locker.
            if (e != QProcess::FailedToStart) return;
            Say("the lock command could not be run: " + settings.lockCommand);
            done();
        });
        // A locker that stays (swaylock) has the screen: the saver stays
        // away while it runs. Told before the start, whose failure may be
        // reported at once.
        Apply(machine.Inhibit(IdleInhibitor::Locker, true, Now()));
        locker->start();
    }

    IdleSettings settings;
    std::string program;
    IdleMachine machine;
    IdleCounter counter;
    QTimer wakeTimer, readTimer;
    std::string source;
    // Declared after the machine and the timers and therefore destroyed before them, so their
    // callbacks do not outlive what they use. Each is null when the session does not offer it;
    // wayland may be held beside mutter just to notice the session's end.
    std::unique_ptr<WaylandIdle> wayland;
    std::unique_ptr<MutterIdleMonitor> mutter;
    std::unique_ptr<X11Idle> x11;
    std::unique_ptr<ScreenSaverService> service;
    std::unique_ptr<SessionInhibitWatch> session;
    std::unique_ptr<SleepWatch> sleep;
    QProcess* locker = nullptr;
    static inline QProcess* current = nullptr; // the saver, while it runs
};

} // namespace

int RunIdleDaemon(int argc, char** argv, const IdleOptions& options) {
    const std::string program = PlatformApplication::ExecutablePath();
    SetProfilePath(DefaultProfilePath(program));
    // Options on the command line are laid over the stored settings for this run.
    const IdleSettings settings = options.Apply(LoadIdleSettings());

    switch (AcquireInstanceGuard(DaemonLockPath())) {
    // Status 0, so a second start in the same session does not count as a failure. When the lock
    // cannot be had at all, the daemon goes on without it.
    case GuardResult::AlreadyRunning:
        Say("an idle daemon already runs in this session");
        return 0;
    case GuardResult::Acquired:
    case GuardResult::Unavailable:
        break;
    }

    QCoreApplication app(argc, argv);
    // Needs the application object for its timers and processes, and is destroyed before it, being
    // declared later.
    Daemon daemon(settings, program);
    if (!daemon.OpenSource()) {
        Say("no idle time to be had: the session offers no Wayland idle protocol (ext-idle-notify-v1, "
            "org_kde_kwin_idle), no GNOME idle monitor on the session bus and no X server with "
            "MIT-SCREEN-SAVER");
        return 1;
    }
    daemon.OpenInhibitors();
    Say("idle time from " + daemon.Source() + ": the saver starts after " + std::to_string(settings.after) +
        " s" +
        (settings.lockAfter > 0 ? ", the lock " + std::to_string(settings.lockAfter) + " s later" : "") +
        (daemon.ServesScreenSaver() ? "; inhibits taken on org.freedesktop.ScreenSaver" : ""));

    // The pipe is made before the handlers are set, so that none writes to a descriptor of -1.
    // O_CLOEXEC keeps both ends out of the saver and the lock command.
    if (pipe2(signalPipe, O_CLOEXEC) == 0) {
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGHUP, OnSignal);
    }
    QSocketNotifier endSignals(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&endSignals, &QSocketNotifier::activated, &daemon, [&daemon] { daemon.Quit(); });
    return app.exec();
}

// Touches only the autostart entry; a daemon already running is neither started nor stopped from
// here. A failure gives its reason on stderr and status 1.
int ChangeIdleAutostart(bool enable) {
    std::string error;
    const bool done = enable ? WriteAutostartEntry(PlatformApplication::ExecutablePath(), error)
                             : RemoveAutostartEntry(error);
    if (!done) {
        Say(error);
        return 1;
    }
    // Both texts share the one argument, so each must keep exactly one %s.
    std::printf(enable ? "pavocube --idle now starts with the session: %s\n"
                       : "pavocube --idle no longer starts with the session (%s removed)\n",
                AutostartEntryPath().c_str());
    return 0;
}
