// The Qt side of the application object: idle timer, activity filter,
// registered event types, the message box and the screen's depth.
#include "platform/application.h"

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
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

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
    // xcb first: the preview and the saver's windows are X windows.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);
    qt = std::make_unique<QApplication>(argc, argv);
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
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, size_t(n));
    return QCoreApplication::applicationFilePath().toStdString();
}

uint64_t PlatformApplication::RootWindowHandle() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? uint64_t(it.data->root) : 0;
}

std::string PlatformApplication::NoDisplayReason() {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (platform &&
        (std::string(platform).rfind("offscreen", 0) == 0 || std::string(platform).rfind("minimal", 0) == 0))
        return {};
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return "no display: DISPLAY is not set";
    if (display && *display) {
        // Qt ends the process when it cannot reach the display; ask first.
        xcb_connection_t* c = xcb_connect(display, nullptr);
        bool reached = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (reached) return {};
        if (!wayland || !*wayland) return std::string("cannot open display ") + display;
    }
    return {};
}

void PlatformApplication::InstallMessageBox() {
    SetMessageBoxPresenter(&QtMessageBox);
}
