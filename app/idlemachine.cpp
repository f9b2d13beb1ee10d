// The idle daemon's state machine and the X idle counter's reading.
#include "app/idlemachine.h"

#include <algorithm>

IdleCommands IdleMachine::UserIdle(int64_t now, int64_t since) {
    if (!userIdle || since != idleSince) {
        userIdle = true;
        idleSince = since;
    }
    return Decide(now);
}

IdleCommands IdleMachine::UserActive(int64_t now) {
    // A new idle period begins with the next quiet: what the last one
    // decided (failures, the lock) is forgotten.
    userIdle = false;
    gaveUp = false;
    waitForActivity = false;
    quickFailures = 0;
    lockDue.reset();
    lockRan = false;
    return Decide(now);
}

IdleCommands IdleMachine::Inhibit(IdleInhibitor who, bool on, int64_t now) {
    const uint32_t before = inhibitors;
    if (on)
        inhibitors |= static_cast<uint32_t>(who);
    else
        inhibitors &= ~static_cast<uint32_t>(who);
    // The film has ended: the idle time counts from now, not from the last
    // key pressed before it began.
    if (before != 0 && inhibitors == 0) countFrom = now;
    return Decide(now);
}

IdleCommands IdleMachine::SaverEnded(int64_t now, bool failed) {
    IdleCommands commands;
    if (!saverRunning) return Decide(now);
    saverRunning = false;
    if (failed && now - saverStartedAt < kQuickFailureMs) {
        if (++quickFailures >= kQuickFailuresAllowed) {
            gaveUp = true;
            commands.note = "the saver failed " + std::to_string(quickFailures) +
                            " times in a row within 2 s of starting; it is not started again until the next "
                            "idle period";
        }
    } else {
        quickFailures = 0;
        // Ended with nobody back (a locker took the screen, a late crash):
        // this idle period has had its saver.
        if (userIdle) waitForActivity = true;
    }
    return Decide(now, commands);
}

IdleCommands IdleMachine::Sleep(bool going, int64_t now) {
    IdleCommands commands;
    if (going) {
        sleeping = true;
        // Locked before the lid closes, however far the saver had got.
        if (times.lockAfterMs > 0 && !lockRan) {
            commands.runLock = true;
            lockRan = true;
            lockDue.reset();
        }
    } else if (sleeping) {
        sleeping = false;
        // Back from sleep: a fresh idle period, counted from the wake-up.
        countFrom = now;
        gaveUp = false;
        waitForActivity = false;
        quickFailures = 0;
    }
    return Decide(now, commands);
}

IdleCommands IdleMachine::Tick(int64_t now) {
    return Decide(now);
}

IdleCommands IdleMachine::Decide(int64_t now, IdleCommands commands) {
    wake.reset();
    auto wakeAt = [this](int64_t t) { wake = wake ? std::min(*wake, t) : t; };
    if (userIdle && !saverRunning && !sleeping && !gaveUp && !waitForActivity && inhibitors == 0) {
        const int64_t due = std::max(idleSince, countFrom) + times.afterMs;
        if (now >= due) {
            commands.startSaver = true;
            saverRunning = true;
            saverStartedAt = now;
            if (times.lockAfterMs > 0 && !lockRan && !lockDue) lockDue = now + times.lockAfterMs;
        } else {
            wakeAt(due);
        }
    }
    // The lock keeps its time once the saver has shown, whatever became of
    // the saver since; only input (or the lock itself) cancels it.
    if (lockDue && !lockRan && !sleeping) {
        if (now >= *lockDue) {
            commands.runLock = true;
            lockRan = true;
            lockDue.reset();
        } else {
            wakeAt(*lockDue);
        }
    }
    return commands;
}

IdleCounter::Reading IdleCounter::Read(int64_t now, int64_t idleMs) {
    Reading r;
    idleMs = std::max<int64_t>(idleMs, 0);
    const int64_t input = now - idleMs;
    // Both clocks are milliseconds that the reading rounds: a later last
    // input by more than the rounding is new input.
    constexpr int64_t kJitterMs = 250;
    r.activity = lastInput && input > *lastInput + kJitterMs;
    if (!lastInput || input > *lastInput) lastInput = input;
    r.idle = idleMs >= afterMs;
    r.idleSince = *lastInput;
    r.nextReadMs = r.idle ? kMinReadIntervalMs : std::max(kMinReadIntervalMs, afterMs - idleMs);
    return r;
}
