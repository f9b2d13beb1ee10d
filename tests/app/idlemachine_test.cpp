// The idle daemon's decisions, as stories told in events: each step is what
// a desktop source or the saver process reports, and what the machine must
// answer at once.
#include "app/idlemachine.h"
#include "app/idleoptions.h"

#include <gtest/gtest.h>

namespace {

using Inh = IdleInhibitor;

// Tell turns each event into one call on the machine. Only Idle, InhOn and InhOff use the step's
// arg; for the others it is left at 0.
enum Event {
    Idle,    // UserIdle(t, arg = idle since)
    Active,  // UserActive(t)
    InhOn,   // Inhibit(arg as IdleInhibitor, true)
    InhOff,  // ...false
    Ended,   // SaverEnded(t, false)
    Failed,  // SaverEnded(t, true)
    GoSleep, // Sleep(true)
    WakeUp,  // Sleep(false)
    Tick,    // Tick(t)
};

// The defaults are expectations as well: a step written as just an event and a time, such as
// {Active, 9000}, demands that the machine orders nothing and wants no wake-up afterwards. Fields
// are filled by position, so a step that expects only a wake time must spell out the three false
// values before it.
struct Step {
    Event event;
    int64_t t;
    int64_t arg = 0;
    bool start = false, lock = false, note = false;
    int64_t wake = -1; // NextWake afterwards; -1: none wanted
};

// The times hold the idle time first, then the further delay until the lock, where 0 means no
// locking. Steps run in order on one machine, so what a step expects depends on those before it.
struct Story {
    const char* name;
    IdleTimes times;
    std::vector<Step> steps;
};

// Step::arg is a plain integer that serves both as a time and as an inhibitor; Tell casts it back
// to the enum.
constexpr int64_t kSvc = int64_t(Inh::ScreenSaverService), kLocker = int64_t(Inh::Locker);

// Plays one story on a machine of its own, so nothing carries over between stories. The checks are
// EXPECTs, and a wrong step does not end the story; later failures may merely follow from the
// first.
void Tell(const Story& story) {
    IdleMachine m(story.times);
    for (size_t i = 0; i < story.steps.size(); ++i) {
        const Step& s = story.steps[i];
        IdleCommands c;
        switch (s.event) {
        case Idle:
            c = m.UserIdle(s.t, s.arg);
            break;
        case Active:
            c = m.UserActive(s.t);
            break;
        case InhOn:
            c = m.Inhibit(Inh(s.arg), true, s.t);
            break;
        case InhOff:
            c = m.Inhibit(Inh(s.arg), false, s.t);
            break;
        case Ended:
            c = m.SaverEnded(s.t, false);
            break;
        case Failed:
            c = m.SaverEnded(s.t, true);
            break;
        case GoSleep:
            c = m.Sleep(true, s.t);
            break;
        case WakeUp:
            c = m.Sleep(false, s.t);
            break;
        case Tick:
            c = m.Tick(s.t);
            break;
        }
        // The step number in the trace counts from 0.
        SCOPED_TRACE(std::string(story.name) + ", step " + std::to_string(i));
        EXPECT_EQ(c.startSaver, s.start);
        EXPECT_EQ(c.runLock, s.lock);
        // Only the presence of a note is compared, so its wording can change freely.
        EXPECT_EQ(!c.note.empty(), s.note) << c.note;
        // An empty NextWake is turned into -1, which no story uses as a real time.
        EXPECT_EQ(m.NextWake().value_or(-1), s.wake);
    }
}

} // namespace

// The main rule is one start per idle period: a saver that ends without input is not started again
// until UserActive opens the next period. Only a quick failure is retried at once, twice in a row;
// the third, at 3300, gives a note instead. A failure at 9000, long after the start at 3000,
// brings no retry, and input between failures starts the count afresh.
TEST(IdleMachine, Stories) {
    // With idleness counted from 0, plain starts the saver at 3000 and has no lock; locking adds a
    // lock due at 3000 + 2000 = 5000, which is the wake time its stories expect after the start.
    const IdleTimes plain{3000, 0}, locking{3000, 2000};
    // When an inhibit ends or the machine wakes, the idle time counts from that moment and not
    // from the last input: released at 5000 gives 5000 + 3000 = 8000, woken at 100000 gives
    // 103000. Going to sleep runs the lock at once, ahead of its time, and it does not run again
    // at 5000.
    const Story stories[] = {
        {"the saver starts at the idle time, and again in the next idle period",
         plain,
         {{Idle, 3000, 0, true},
          {Active, 9000},
          {Ended, 9010},
          {Idle, 12000, 9000, true},
          {Ended, 15000},  // ended before the source saw the key...
          {Active, 15005}, // ...which still opens the next period
          {Idle, 18005, 15005, true}}},
        {"a reading before the idle time asks to be woken then",
         plain,
         {{Idle, 1000, 0, false, false, false, 3000},
          {Tick, 2999, 0, false, false, false, 3000},
          {Tick, 3000, 0, true}}},
        {"an inhibit holds it back, and the time counts again from its end",
         plain,
         {{InhOn, 0, kSvc},
          {Idle, 3000, 0},
          {InhOff, 5000, kSvc, false, false, false, 8000},
          {Tick, 8000, 0, true}}},
        {"two inhibitors: the saver waits for the last to go",
         plain,
         {{InhOn, 0, kSvc},
          {InhOn, 0, int64_t(Inh::XSuspend)},
          {Idle, 3000, 0},
          {InhOff, 4000, kSvc},
          {InhOff, 6000, int64_t(Inh::XSuspend), false, false, false, 9000}}},
        {"the lock runs while the saver shows",
         locking,
         {{Idle, 3000, 0, true, false, false, 5000}, {Tick, 5000, 0, false, true}, {Tick, 9000}}},
        {"input before the lock is due cancels it",
         locking,
         {{Idle, 3000, 0, true, false, false, 5000}, {Active, 4000}, {Ended, 4010}, {Tick, 5000}}},
        {"the lock keeps its time when the saver ends with nobody back",
         locking,
         {{Idle, 3000, 0, true, false, false, 5000},
          {Ended, 4000, 0, false, false, false, 5000},
          {Tick, 5000, 0, false, true}}},
        {"three quick failures: no fourth start until the next idle period",
         plain,
         {{Idle, 3000, 0, true},
          {Failed, 3100, 0, true},
          {Failed, 3200, 0, true},
          {Failed, 3300, 0, false, false, true},
          {Tick, 60000},
          {Idle, 60000, 0},
          {Active, 70000},
          {Idle, 73000, 70000, true}}},
        {"a saver that ran a while before failing is not restarted",
         plain,
         {{Idle, 3000, 0, true}, {Failed, 9000}, {Idle, 10000, 0}}},
        {"quick failures need to come in a row",
         plain,
         {{Idle, 3000, 0, true},
          {Failed, 3100, 0, true},
          {Failed, 3200, 0, true},
          {Active, 4000},
          {Ended, 4010},
          {Idle, 7000, 4000, true},
          {Failed, 7100, 0, true}}},
        {"sleep runs the lock; back from sleep the idle time counts from the wake-up",
         locking,
         {{Idle, 3000, 0, true, false, false, 5000},
          {Ended, 3500, 0, false, false, false, 5000},
          {GoSleep, 4000, 0, false, true},
          {Tick, 5000},
          {WakeUp, 100000, 0, false, false, false, 103000},
          {Tick, 103000, 0, true}}},
        {"without locking, sleep runs nothing and nothing starts while asleep",
         plain,
         {{GoSleep, 1000}, {Idle, 5000, 0}, {WakeUp, 9000, 0, false, false, false, 12000}}},
        {"our locker on the screen keeps the saver away",
         locking,
         {{Idle, 3000, 0, true, false, false, 5000},
          {Tick, 5000, 0, false, true},
          {InhOn, 5001, kLocker},
          {Ended, 5100},
          {Active, 20000},
          {Idle, 23000, 20000},
          {InhOff, 30000, kLocker, false, false, false, 33000}}},
    };
    for (const Story& story : stories)
        Tell(story);
}

// One counter reads all the rows, so their order matters: each is judged against the readings
// before it. The limit is 10000 ms. The first row gives 100000 - 2000 = 98000 as the start of
// idleness and 8000 ms to the next reading. In the third, 109000 - 11100 would be 97900, but the
// start found earlier is kept. In the fourth the idle time has dropped to 500, which is what shows
// input.
TEST(IdleCounter, Readings) {
    IdleCounter counter(10000);
    struct Case {
        int64_t now, idleMs;
        bool activity, idle;
        int64_t idleSince, next;
    } cases[] = {
        {100000, 2000, false, false, 98000, 8000},  // first reading: 8 s to go
        {108000, 10000, false, true, 98000, 1000},  // idle since 98000; read each second for input
        {109000, 11100, false, true, 98000, 1000},  // rounding of the two clocks is no input
        {110000, 500, true, false, 109500, 9500},   // input
        {119000, 9900, false, false, 109500, 1000}, // 100 ms to go: still not sooner than a second
    };
    for (const Case& c : cases) {
        const IdleCounter::Reading r = counter.Read(c.now, c.idleMs);
        SCOPED_TRACE(c.now);
        EXPECT_EQ(r.activity, c.activity);
        EXPECT_EQ(r.idle, c.idle);
        // The start of idleness is compared only in rows that expect idle; in the others that
        // column is not checked.
        if (c.idle) {
            EXPECT_EQ(r.idleSince, c.idleSince);
        }
        // The wait is the time still missing, but not less than 1000 ms: at 9900 of 10000 it is
        // 1000, not 100.
        EXPECT_EQ(r.nextReadMs, c.next);
    }
}

// The options may come in any order, but --after needs --idle, and the three requests do not mix
// with each other or with saver switches. Without any of them the parse succeeds with None, as for
// "/s". The bounds differ: --after refuses 0 and 86401, while --lock-after accepts 0 and refuses
// -1.
TEST(IdleOptions, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        IdleRequest request = IdleRequest::None;
        int32_t after = -1, lockAfter = -1; // -1: not given
    } cases[] = {
        {{}, true, IdleRequest::None, -1, -1},
        {{"/s"}, true, IdleRequest::None, -1, -1},
        {{"--idle"}, true, IdleRequest::Run, -1, -1},
        {{"--idle", "--after", "3", "--lock-after", "0"}, true, IdleRequest::Run, 3, 0},
        {{"--after", "60", "--idle"}, true, IdleRequest::Run, 60, -1},
        {{"--enable-idle"}, true, IdleRequest::Enable, -1, -1},
        {{"--disable-idle"}, true, IdleRequest::Disable, -1, -1},
        {{"--idle", "--after"}, false},
        {{"--idle", "--after", "0"}, false},
        {{"--idle", "--after", "86401"}, false},
        {{"--idle", "--after", "5s"}, false},
        {{"--idle", "--lock-after", "-1"}, false},
        {{"--idle", "--lock-command", " "}, false},
        {{"--after", "30"}, false}, // without --idle
        {{"--enable-idle", "--after", "30"}, false},
        {{"--idle", "--disable-idle"}, false},
        {{"--idle", "/s"}, false},
        {{"--idle", "-cubes", "4"}, false},
    };
    for (const Case& c : cases) {
        IdleOptions o;
        std::string error;
        // The empty row needs its own text, because neither the first nor the last element exists
        // there.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0] + " ... " + c.args.back());
        EXPECT_EQ(ParseIdleOptions(c.args, o, error), c.ok) << error;
        // The error text must be set exactly when the parse fails.
        EXPECT_EQ(error.empty(), c.ok);
        // After a failure the options are not looked at, so a row that expects one leaves the rest
        // at the defaults.
        if (!c.ok) continue;
        EXPECT_EQ(o.request, c.request);
        EXPECT_EQ(o.after.value_or(-1), c.after);
        EXPECT_EQ(o.lockAfter.value_or(-1), c.lockAfter);
    }
    IdleOptions o;
    std::string error;
    // The command is a single argument, and the blanks and dashes inside it must survive unsplit.
    ASSERT_TRUE(ParseIdleOptions({"--idle", "--lock-command", "swaylock -f -c 000000"}, o, error));
    const IdleSettings s = o.Apply(IdleSettings{});
    EXPECT_EQ(s.lockCommand, "swaylock -f -c 000000");
    // No --after was given, so Apply has to leave 300 in place.
    EXPECT_EQ(s.after, 300);
}
