// Idle notifications from the Wayland compositor, on Qt's event loop: the
// connection's descriptor wakes the loop, nothing is polled.
#include "platform/waylandidle.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <QSocketNotifier>

#include <cstring>
#include <wayland-client.h>

// Watches user idleness over a Wayland connection of its own. Connect opens it, and the
// constructor collects the globals in one blocking round trip, so WatchIdle can choose a protocol
// at once. From then on a socket notifier calls Dispatch whenever the compositor sends something,
// and the listeners there run the owner's callbacks from Qt's event loop. The proxies kept here
// belong to that connection and are destroyed before it is closed.
struct WaylandIdle::Globals {
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout = nullptr;
};

namespace {

// Runs once for each global during the constructor's round trip, and for later arrivals from
// Dispatch. The first of each kind is kept, so a second seat is ignored. Version 1 is bound
// whatever the compositor offers, which keeps the events to those the listeners handle.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<WaylandIdle::Globals*>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!g->notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
        g->notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (!g->kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
        g->kdeIdle = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}

// Does nothing, but must exist: libwayland aborts when an event reaches a null listener entry.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

WaylandIdle::Callbacks& CallbacksOf(void* data) {
    return *static_cast<WaylandIdle::Callbacks*>(data);
}

// An owner may leave a callback empty; calling an empty std::function would throw.
void Call(const std::function<void()>& f) {
    if (f) f();
}

const ext_idle_notification_v1_listener kNotificationListener = {
    [](void* data, ext_idle_notification_v1*) { Call(CallbacksOf(data).idled); },
    [](void* data, ext_idle_notification_v1*) { Call(CallbacksOf(data).resumed); },
};

const org_kde_kwin_idle_timeout_listener kKdeTimeoutListener = {
    [](void* data, org_kde_kwin_idle_timeout*) { Call(CallbacksOf(data).idled); },
    [](void* data, org_kde_kwin_idle_timeout*) { Call(CallbacksOf(data).resumed); },
};

} // namespace

std::unique_ptr<WaylandIdle> WaylandIdle::Connect(Callbacks callbacks) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<WaylandIdle>(new WaylandIdle(display, std::move(callbacks)));
}

WaylandIdle::WaylandIdle(wl_display* display_, Callbacks callbacks_)
    : display(display_), callbacks(std::move(callbacks_)), globals(std::make_unique<Globals>()) {
    globals->registry = wl_display_get_registry(display);
    wl_registry_add_listener(globals->registry, &kRegistryListener, globals.get());
    // Blocks until the compositor has announced its globals. If this fails the seat stays null,
    // and WatchIdle answers false.
    wl_display_roundtrip(display);
    notifier = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &WaylandIdle::Dispatch);
}

WaylandIdle::~WaylandIdle() {
    if (globals->notification) ext_idle_notification_v1_destroy(globals->notification);
    if (globals->notifier) ext_idle_notifier_v1_destroy(globals->notifier);
    if (globals->kdeTimeout) org_kde_kwin_idle_timeout_release(globals->kdeTimeout);
    if (globals->kdeIdle) org_kde_kwin_idle_destroy(globals->kdeIdle);
    if (globals->seat) wl_seat_destroy(globals->seat);
    wl_registry_destroy(globals->registry);
    wl_display_disconnect(display);
}

// Prefers the ext protocol and falls back to KDE's when only that was announced. Both need a seat,
// whose input they time. On false, protocol is left as it was.
bool WaylandIdle::WatchIdle(uint32_t timeoutMs, std::string& protocol) {
    if (!globals->seat) return false;
    if (globals->notifier) {
        globals->notification =
            ext_idle_notifier_v1_get_idle_notification(globals->notifier, timeoutMs, globals->seat);
        // The listener gets the address of the member, so the callbacks must stay in place as long
        // as the notification lives.
        ext_idle_notification_v1_add_listener(globals->notification, &kNotificationListener, &callbacks);
        protocol = "ext-idle-notify-v1";
    } else if (globals->kdeIdle) {
        globals->kdeTimeout = org_kde_kwin_idle_get_idle_timeout(globals->kdeIdle, globals->seat, timeoutMs);
        org_kde_kwin_idle_timeout_add_listener(globals->kdeTimeout, &kKdeTimeoutListener, &callbacks);
        protocol = "org_kde_kwin_idle";
    } else {
        return false;
    }
    // Requests wait in the client's buffer until flushed, and Dispatch runs only when something
    // arrives; without this the compositor might not hear the request.
    wl_display_flush(display);
    return true;
}

void WaylandIdle::Dispatch() {
    // Reads what came and runs its listeners; -1 once the compositor has
    // closed the connection (or broken it).
    if (wl_display_dispatch(display) < 0) {
        // A closed descriptor stays readable, so a notifier left on would wake the loop again and
        // again.
        notifier->setEnabled(false);
        Call(callbacks.gone);
        return;
    }
    // Sends whatever the listeners just queued.
    wl_display_flush(display);
}
