// The idle daemon's decisions, without the desktop: when the saver starts,
// when the lock command runs, what holds the saver back, and what a saver
// that keeps failing costs. The desktop's sources tell it what happens and
// when (time is given, never read here); it answers with what to do now and
// when it wants to be asked again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct IdleTimes {
    int64_t afterMs = 300000; // no input for this long starts the saver
    int64_t lockAfterMs = 0;  // the saver shown this long runs the lock command; 0 = never
};

// What may hold the saver back; any one of them does.
enum class IdleInhibitor : uint32_t {
    ScreenSaverService = 1, // an application's Inhibit on org.freedesktop.ScreenSaver
    SessionManager = 2,     // the session manager's idle bit (GNOME's InhibitedActions)
    XSuspend = 4,           // a client's XScreenSaverSuspend
    DisplayOff = 8,         // the monitor is off (DPMS): nobody would see the saver
    Locker = 16,            // our lock command still runs: the locker has the screen
};

struct IdleCommands {
    bool startSaver = false; // start it now; SaverEnded tells its end
    bool runLock = false;    // run the lock command now
    std::string note;        // a line for standard error, empty for none
};

class IdleMachine {
  public:
    explicit IdleMachine(IdleTimes times) : times(times) {}

    // The source's word: no input since idleSince (it may say so again).
    IdleCommands UserIdle(int64_t now, int64_t idleSince);
    // Input came: the idle period is over.
    IdleCommands UserActive(int64_t now);
    IdleCommands Inhibit(IdleInhibitor who, bool on, int64_t now);
    // The saver process ended; failed: it died or ended with a failure status.
    IdleCommands SaverEnded(int64_t now, bool failed);
    // The system goes to sleep (true) or is back (false).
    IdleCommands Sleep(bool going, int64_t now);
    // The time NextWake asked for came.
    IdleCommands Tick(int64_t now);

    // When Tick is wanted next; nothing when only an event can change things.
    std::optional<int64_t> NextWake() const { return wake; }

    bool SaverRunning() const { return saverRunning; }
    bool Inhibited() const { return inhibitors != 0; }

    static constexpr int64_t kQuickFailureMs = 2000; // a failure this soon after the start counts
    static constexpr int kQuickFailuresAllowed = 3;  // ...this many in a row and it is left alone

  private:
    IdleCommands Decide(int64_t now, IdleCommands commands = {});

    IdleTimes times;
    bool userIdle = false;
    int64_t idleSince = 0;
    int64_t countFrom = INT64_MIN; // the idle time counts from no earlier (an inhibit's end, a wake-up)
    uint32_t inhibitors = 0;
    bool sleeping = false;
    bool saverRunning = false;
    int64_t saverStartedAt = 0;
    int quickFailures = 0;
    bool gaveUp = false;          // failed too often: not again this idle period
    bool waitForActivity = false; // the saver ended with the user still away
    std::optional<int64_t> lockDue;
    bool lockRan = false; // the lock command ran this idle period
    std::optional<int64_t> wake;
};

// The X server's idle counter, read now and then, as the machine's events:
// input since the last reading, idle past the threshold, and how long until
// the next reading is worth taking (never sooner than a second).
class IdleCounter {
  public:
    explicit IdleCounter(int64_t afterMs) : afterMs(afterMs) {}
    struct Reading {
        bool activity = false; // input came since the last reading
        bool idle = false;     // no input for afterMs: UserIdle(now, idleSince)
        int64_t idleSince = 0;
        int64_t nextReadMs = 0; // read again this much later
    };
    Reading Read(int64_t now, int64_t idleMs);

    static constexpr int64_t kMinReadIntervalMs = 1000;

  private:
    int64_t afterMs;
    std::optional<int64_t> lastInput;
};
