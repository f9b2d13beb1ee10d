// The idle daemon's D-Bus services, on Qt's D-Bus binding.
#include "platform/dbusidle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

// Turns bus signals and method calls into plain callbacks for the program. The factories return
// null when their service or name cannot be had, so a caller tests the pointer and goes on without
// it. Three of the classes subscribe to another service's signals, and the fourth is itself called
// over the bus and keeps a table of holds. Questions to other services are blocking calls, while
// signals arrive later through the Qt event loop, which must be running for the callbacks to
// follow.
const QString kMutter = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSession = QStringLiteral("org.gnome.SessionManager");
const QString kSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr uint kIdleInhibitBit = 8; // GNOME's "inhibit the session being marked as idle"

// Looks only for a current owner of the name, so a service that is not running counts as absent.
// An error reply yields false as well.
bool HasOwner(const QDBusConnection& bus, const QString& name) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

// Only builds the message; the caller sends it with bus.call and waits for the reply.
QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QList<QVariant>& arguments = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(arguments);
    return m;
}

} // namespace

// GNOME's idle monitor.

std::unique_ptr<MutterIdleMonitor> MutterIdleMonitor::Open(uint32_t timeoutMs, Callbacks callbacks) {
    if (!HasOwner(QDBusConnection::sessionBus(), kMutter)) return nullptr;
    std::unique_ptr<MutterIdleMonitor> m(new MutterIdleMonitor(timeoutMs, std::move(callbacks)));
    if (!m->Start()) return nullptr;
    return m;
}

MutterIdleMonitor::MutterIdleMonitor(uint32_t timeoutMs_, Callbacks callbacks_)
    : timeoutMs(timeoutMs_), callbacks(std::move(callbacks_)) {}

// Subscribes to WatchFired before adding the watch, so a signal sent right after the reply is not
// lost. On false, Open destroys the half-started object.
bool MutterIdleMonitor::Start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kMutter, kMutterPath, kMutter, QStringLiteral("WatchFired"), this, SLOT(OnWatchFired(uint)));
    watcher = new QDBusServiceWatcher(kMutter, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (callbacks.gone) callbacks.gone();
    });
    // The cast to qulonglong fixes the D-Bus argument type as 64-bit unsigned; a plain uint32_t
    // would be sent as a 32-bit type and not fit the method's signature.
    QDBusReply<uint> watch = bus.call(Call(kMutter, kMutterPath, kMutter, QStringLiteral("AddIdleWatch"),
                                           {QVariant::fromValue(qulonglong(timeoutMs))}));
    if (!watch.isValid()) return false;
    idleWatch = watch.value();
    // Already idle for long enough: the watch fires only when the time is
    // next reached.
    QDBusReply<qulonglong> idle =
        bus.call(Call(kMutter, kMutterPath, kMutter, QStringLiteral("GetIdletime")));
    // With a timeout of 300000 ms and an idle time of 420000 ms, idled gets 420000. The call is
    // queued so that it runs from the event loop, after Open has handed the object to its caller;
    // with this as context, it is dropped if the object dies first.
    if (idle.isValid() && idle.value() >= timeoutMs) {
        QMetaObject::invokeMethod(
            this,
            [this, ms = int64_t(idle.value())] {
                if (callbacks.idled) callbacks.idled(ms);
                WatchActivity();
            },
            Qt::QueuedConnection);
    }
    return true;
}

// If the call fails, activeWatch stays 0 and the next firing of the idle watch tries again.
void MutterIdleMonitor::WatchActivity() {
    // A user-active watch fires once, on the next input.
    QDBusReply<uint> watch = QDBusConnection::sessionBus().call(
        Call(kMutter, kMutterPath, kMutter, QStringLiteral("AddUserActiveWatch")));
    if (watch.isValid()) activeWatch = watch.value();
}

// The idle watch keeps its id and serves every idle period, reporting the configured time rather
// than a measured one. The activity watch is used up by firing, so its id is cleared and a new one
// is added at the next idle period.
void MutterIdleMonitor::OnWatchFired(uint id) {
    if (id == idleWatch) {
        if (callbacks.idled) callbacks.idled(timeoutMs);
        // Keeps to one outstanding activity watch, so one return of the user gives one resumed
        // call.
        if (!activeWatch) WatchActivity();
    } else if (id != 0 && id == activeWatch) {
        activeWatch = 0;
        if (callbacks.resumed) callbacks.resumed();
    }
}

// org.freedesktop.ScreenSaver.

std::unique_ptr<ScreenSaverService> ScreenSaverService::Own(std::function<void(bool)> inhibited) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    std::unique_ptr<ScreenSaverService> s(new ScreenSaverService(std::move(inhibited)));
    // Objects first, so no call finds the name without them; both paths
    // are in use (KDE's /ScreenSaver, freedesktop's own).
    bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), s.get(),
                       QDBusConnection::ExportAllSlots);
    bus.registerObject(QStringLiteral("/ScreenSaver"), s.get(), QDBusConnection::ExportAllSlots);
    // Fails when another program already owns the name; the two objects are then withdrawn again.
    if (!bus.registerService(kScreenSaver)) {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/ScreenSaver"));
        return nullptr;
    }
    return s;
}

ScreenSaverService::ScreenSaverService(std::function<void(bool)> inhibited_)
    : inhibited(std::move(inhibited_)) {
    callers = new QDBusServiceWatcher(QString(), QDBusConnection::sessionBus(),
                                      QDBusServiceWatcher::WatchForUnregistration, this);
    connect(callers, &QDBusServiceWatcher::serviceUnregistered, this, &ScreenSaverService::OnCallerGone);
}

// Gives up the name before the objects, the reverse of Own, so no caller finds the name with
// nothing behind it.
ScreenSaverService::~ScreenSaverService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kScreenSaver);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    bus.unregisterObject(QStringLiteral("/ScreenSaver"));
}

uint ScreenSaverService::Inhibit(const QString& application, const QString& reason) {
    const bool before = !holds.empty();
    // The sender's unique connection name, which identifies the holder later; a direct call from
    // C++ has no sender and leaves it empty.
    const QString caller = calledFromDBus() ? message().service() : QString();
    uint cookie = nextCookie++;
    // Cookie 0 is never handed out: when the counter wraps from 4294967295 to 0, the 0 is skipped
    // and the caller gets 1.
    if (cookie == 0) cookie = nextCookie++;
    holds[cookie] = {caller, application, reason};
    // Its hold ends with its connection, however it leaves.
    if (!caller.isEmpty()) callers->addWatchedService(caller);
    Changed(before);
    return cookie;
}

void ScreenSaverService::UnInhibit(uint cookie) {
    const bool before = !holds.empty();
    auto it = holds.find(cookie);
    // Only the connection that took a hold may let it go.
    if (it == holds.end() || (calledFromDBus() && it->second.caller != message().service())) {
        // An error reply is possible only while serving a bus call; a direct call with an unknown
        // cookie just returns.
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such inhibit of this caller"));
        return;
    }
    // Copied out because erasing the entry destroys the string.
    const QString caller = it->second.caller;
    holds.erase(it);
    // The watch belongs to the connection, not to the hold. A caller with cookies 3 and 5 that
    // releases 3 must stay watched, or 5 would outlive its connection.
    bool stillHolds = false;
    for (const auto& [c, hold] : holds)
        stillHolds = stillHolds || hold.caller == caller;
    if (!stillHolds) callers->removeWatchedService(caller);
    Changed(before);
}

bool ScreenSaverService::GetActive() {
    return saverActive;
}

// Drops all holds of the lost connection before reporting, so three holds ending together give at
// most one callback.
void ScreenSaverService::OnCallerGone(const QString& service) {
    const bool before = !holds.empty();
    std::erase_if(holds, [&](const auto& entry) { return entry.second.caller == service; });
    callers->removeWatchedService(service);
    Changed(before);
}

// Reports only the edges: the first hold gives true, a second gives nothing, and the last one
// released gives false. Callers must take before ahead of changing holds.
void ScreenSaverService::Changed(bool before) {
    const bool now = !holds.empty();
    if (now != before && inhibited) inhibited(now);
}

// GNOME's session manager.

std::unique_ptr<SessionInhibitWatch> SessionInhibitWatch::Open(std::function<void(bool)> idleInhibited) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!HasOwner(bus, kSession)) return nullptr;
    std::unique_ptr<SessionInhibitWatch> w(new SessionInhibitWatch(std::move(idleInhibited)));
    bus.connect(kSession, kSessionPath, kSession, QStringLiteral("InhibitorAdded"), w.get(), SLOT(Reread()));
    bus.connect(kSession, kSessionPath, kSession, QStringLiteral("InhibitorRemoved"), w.get(),
                SLOT(Reread()));
    // Reads the present state after subscribing, so no change falls in between. If idling is
    // already inhibited, the callback runs here, before Open has returned.
    w->Reread();
    return w;
}

SessionInhibitWatch::SessionInhibitWatch(std::function<void(bool)> idleInhibited_)
    : idleInhibited(std::move(idleInhibited_)) {}

// Asks for the combined mask instead of counting inhibitors, so added and removed share one slot.
// A mask of 12 contains bit 8 and means inhibited, 4 does not; a failed reply counts as not
// inhibited.
void SessionInhibitWatch::Reread() {
    QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(
        Call(kSession, kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {kSession, QStringLiteral("InhibitedActions")}));
    const bool inhibited = reply.isValid() && (reply.value().variant().toUInt() & kIdleInhibitBit) != 0;
    if (inhibited == last) return;
    last = inhibited;
    if (idleInhibited) idleInhibited(inhibited);
}

// logind.

std::unique_ptr<SleepWatch> SleepWatch::Open(std::function<void(bool)> prepareForSleep) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!HasOwner(bus, kLogin)) return nullptr;
    std::unique_ptr<SleepWatch> w(new SleepWatch(std::move(prepareForSleep)));
    if (!bus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), w.get(),
                     SLOT(OnPrepareForSleep(bool))))
        return nullptr;
    return w;
}

SleepWatch::SleepWatch(std::function<void(bool)> prepareForSleep_)
    : prepareForSleep(std::move(prepareForSleep_)) {}

// Does nothing while a lock is held, so repeated calls are harmless. After a failed request delay
// stays invalid, and a later call asks again.
void SleepWatch::TakeDelay() {
    if (delay.isValid()) return;
    QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(
        Call(kLogin, kLoginPath, kLoginManager, QStringLiteral("Inhibit"),
             {QStringLiteral("sleep"), QStringLiteral("Pavo Cube"),
              QStringLiteral("Locking the screen first"), QStringLiteral("delay")}));
    if (reply.isValid()) delay = reply.value();
}

void SleepWatch::ReleaseDelay() {
    // The lock is the descriptor: closing our copy lets logind go on.
    delay = QDBusUnixFileDescriptor();
}

// Only passes the signal on. Releasing the lock before sleep and taking a new one after waking are
// left to the callback's owner.
void SleepWatch::OnPrepareForSleep(bool going) {
    if (prepareForSleep) prepareForSleep(going);
}
