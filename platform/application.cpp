// The Qt side of the application object: idle timer, activity filter,
// registered event types, the message box and the screen's depth.
#include "platform/application.h"

#include "base/helpfile.h"
#include "base/messages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The connection that found the X display reachable, held until Qt has
// made its own: an X server started without -noreset resets when its last
// client goes, and a reset between the two would leave Qt nothing to reach.
xcb_connection_t* checkConnection = nullptr;

PlatformApplication* theApp = nullptr;

// The events that count as activity: what a user does, and the program's own
// messages. Paints, timers and a mouse that reports the same place again do
// not, so the animation runs on while nothing happens.
bool IsActivity(QEvent* e, QPointF& lastMouse) {
    switch (e->type()) {
    case QEvent::MouseMove: {
        QPointF p = static_cast<QMouseEvent*>(e)->globalPosition();
        if (p == lastMouse) return false;
        lastMouse = p;
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Close:
    case QEvent::Shortcut:
        return true;
    default:
        return e->type() >= QEvent::User && e->type() <= QEvent::MaxUser;
    }
}

void QtMessageBox(const std::string& caption, const std::string& text) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    PlatformApplication::SuspendIdle();
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, owner);
    box.exec();
    PlatformApplication::ResumeIdle();
}

} // namespace

struct PlatformApplication::Loop : QObject {
    PlatformApplication* app;
    QTimer idleTimer;
    long count = 0;
    bool inPass = false;
    bool activity = false;
    int suspended = 0;
    QPointF lastMouse{-1e9, -1e9};

    explicit Loop(PlatformApplication* a) : app(a) {
        idleTimer.setTimerType(Qt::PreciseTimer);
        idleTimer.setSingleShot(true);
        QObject::connect(&idleTimer, &QTimer::timeout, [this] { Pass(); });
    }

    void Pass() {
        // A pass never runs inside another (a paint that shows a box runs a
        // nested event loop), nor while a message box waits: the renderer is
        // not re-entrant, and the scene must not move under the box's owner.
        if (inPass || suspended > 0) return;
        inPass = true;
        activity = false;
        long c = count;
        app->OnIdle(c);
        inPass = false;
        if (activity) { // input arrived during the pass: count from 0 again, at once
            idleTimer.start(0);
            return;
        }
        ++count;
        int64_t delay = app->IdleDelay(c);
        if (delay >= 0) idleTimer.start(int(delay > 0x7fffffff ? 0x7fffffff : delay));
    }

    void Wake() {
        if (inPass || suspended > 0) return; // the pass or the resume schedules the next
        if (!idleTimer.isActive() || idleTimer.remainingTime() > 0) idleTimer.start(0);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (IsActivity(e, lastMouse)) {
            count = 0;
            activity = true;
            Wake();
        }
        return QObject::eventFilter(watched, e);
    }
};

PlatformApplication::PlatformApplication(int& argc, char** argv) {
    theApp = this;
    if (!getenv("QT_QPA_PLATFORM")) ChoosePlatform(false);
    // A widget made native (the dialog's preview place) leaves its siblings
    // as they are: on Wayland every native child is a subsurface of its own,
    // which Qt does not redraw when the dialog goes to an output of another
    // scale.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    qt = std::make_unique<QApplication>(argc, argv);
    if (checkConnection) {
        xcb_disconnect(checkConnection); // Qt's own connection keeps the server up now
        checkConnection = nullptr;
    }
    // The main window alone decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    loop = std::make_unique<Loop>(this);
    qt->installEventFilter(loop.get());
}

PlatformApplication::~PlatformApplication() {
    SetMessageBoxPresenter(nullptr);
    if (loop) qt->removeEventFilter(loop.get());
    loop.reset();
    qt.reset();
    theApp = nullptr;
}

PlatformApplication* PlatformApplication::Instance() {
    return theApp;
}

int PlatformApplication::Run() {
    if (InitInstance()) {
        loop->count = 0;
        loop->idleTimer.start(0);
        exitCode = QApplication::exec();
    }
    return ExitInstance();
}

void PlatformApplication::Quit(int code) {
    exitCode = code;
    QApplication::exit(code);
}

void PlatformApplication::WakeIdle() {
    if (theApp && theApp->loop) theApp->loop->Wake();
}

void PlatformApplication::SuspendIdle() {
    if (theApp && theApp->loop) ++theApp->loop->suspended;
}

void PlatformApplication::ResumeIdle() {
    if (!theApp || !theApp->loop || theApp->loop->suspended == 0) return;
    if (--theApp->loop->suspended == 0) theApp->loop->Wake();
}

std::string PlatformApplication::ExecutablePath() {
    if (std::string path = ExecutableFilePath(); !path.empty()) return path;
    return QCoreApplication::applicationFilePath().toStdString();
}

uint64_t PlatformApplication::RootWindowHandle() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? uint64_t(it.data->root) : 0;
}

namespace {

bool IsSet(const char* variable) {
    const char* v = getenv(variable);
    return v && *v;
}

bool XReachable(const char* display) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    if (checkConnection) xcb_disconnect(checkConnection);
    checkConnection = c;
    return true;
}

// The compositor's socket: WAYLAND_DISPLAY, a path or a name in
// XDG_RUNTIME_DIR, as the Wayland client library finds it.
bool WaylandReachable(const char* name) {
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

} // namespace

void PlatformApplication::ChoosePlatform(bool namesXWindow) {
    if (IsSet("QT_QPA_PLATFORM")) return;
    if (namesXWindow && IsSet("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    else if (IsSet("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "wayland;xcb", 1); // X11 (Xwayland) if Qt cannot speak Wayland here
    else
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string PlatformApplication::NoDisplayReason() {
    const std::string platform = IsSet("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "xcb;wayland";
    // Qt ends the process when it cannot reach the display; ask first, in
    // the order Qt will try. The first cause found is the one told.
    std::string reason;
    auto ask = [&reason](const char* variable, bool (*reachable)(const char*), const char* cannot) {
        if (!IsSet(variable)) {
            if (reason.empty()) reason = std::string(variable) + " is not set";
            return false;
        }
        if (reachable(getenv(variable))) return true;
        if (reason.empty()) reason = std::string(cannot) + getenv(variable);
        return false;
    };
    size_t start = 0;
    for (;;) {
        const size_t end = platform.find(';', start);
        const std::string name = platform.substr(start, end == std::string::npos ? end : end - start);
        if (name.rfind("xcb", 0) == 0) {
            if (ask("DISPLAY", XReachable, "cannot open display ")) return {};
        } else if (name.rfind("wayland", 0) == 0) {
            if (ask("WAYLAND_DISPLAY", WaylandReachable, "cannot reach the Wayland display ")) return {};
        } else {
            return {}; // offscreen, minimal or one we cannot ask: Qt will tell
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "no display: " + reason;
}

bool PlatformApplication::OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PlatformApplication::InstallMessageBox() {
    SetMessageBoxPresenter(&QtMessageBox);
}
