// MIT-SCREEN-SAVER's idle time, X-Resource's suspensions, DPMS's state.
#include "platform/x11idle.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <cstring>

namespace {

// One callback for the whole process, because Xlib's I/O error handler is process-wide and is
// passed only the Display. A later successful Open replaces the callback of an earlier one.
std::function<void()>& GoneHandler() {
    static std::function<void()> gone;
    return gone;
}

int OnIOError(Display*) {
    if (GoneHandler()) GoneHandler()();
    return 0; // Xlib ends the process when this returns
}

} // namespace

std::unique_ptr<X11Idle> X11Idle::Open(std::function<void()> gone) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(d, &event, &error)) {
        XCloseDisplay(d);
        return nullptr;
    }
    // Set only once the extension is known to be there, so a failed Open leaves an earlier
    // callback in place.
    GoneHandler() = std::move(gone);
    XSetIOErrorHandler(OnIOError);
    return std::unique_ptr<X11Idle>(new X11Idle(d));
}

X11Idle::X11Idle(Display* d) : display(d) {
    int event = 0, error = 0;
    hasXRes = XResQueryExtension(display, &event, &error);
    hasDpms = DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
    // Nothing is selected: the descriptor only tells when the server goes.
    notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &X11Idle::Drain);
}

X11Idle::~X11Idle() {
    XCloseDisplay(display);
}

void X11Idle::Drain() {
    // Reading a closed connection runs the I/O error handler.
    while (XPending(display)) {
        XEvent e;
        // Events are taken off the queue and dropped; left there, XPending would keep counting
        // them and the loop would not end.
        XNextEvent(display, &e);
    }
}

// Asks the server anew on each call. A missing extension or failed query leaves its field at the
// default: 0 ms idle, not suspended, display on.
X11Idle::Reading X11Idle::Read() {
    Reading r;
    XScreenSaverInfo info{};
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info)) r.idleMs = int64_t(info.idle);
    if (hasXRes) {
        const Atom suspendType = XInternAtom(display, "SaverSuspend", False);
        int count = 0;
        XResClient* clients = nullptr;
        if (suspendType != None && XResQueryClients(display, &count, &clients)) {
            // The first holder settles the answer, so no further client is asked; the inner loop
            // has no early exit, so its list is still freed.
            for (int i = 0; i < count && !r.suspended; ++i) {
                int types = 0;
                XResType* list = nullptr;
                if (!XResQueryClientResources(display, clients[i].resource_base, &types, &list)) continue;
                for (int t = 0; t < types; ++t)
                    if (list[t].resource_type == suspendType && list[t].count > 0) r.suspended = true;
                XFree(list);
            }
            XFree(clients);
        }
    }
    if (hasDpms) {
        CARD16 level = 0;
        BOOL enabled = False;
        // The level counts only while DPMS is enabled: enabled at DPMSModeStandby gives true,
        // disabled gives false at any level.
        if (DPMSInfo(display, &level, &enabled)) r.displayOff = enabled && level != DPMSModeOn;
    }
    return r;
}
