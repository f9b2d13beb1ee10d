// Qt 6 backend of PlatformWindow: one QWindow per window, its events turned
// into window messages; foreign parents watched through the X server.
#include "platform/qtbackend.h"

#include "platform/x11.h"
#include "settings/screencaps.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Where the latest mouse event put the pointer, in screen coordinates: the
// pointer's position where the desktop will not tell it (Wayland).
QPoint lastPointer;

class EventWindow : public QWindow {
  public:
    explicit EventWindow(PlatformWindow* owner) : owner(owner) { setSurfaceType(QSurface::RasterSurface); }

  protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed()) return;
        owner->Dispatch(WM_PAVO_EXPOSED, 0, 0);
        if (owner->HasWindow()) owner->Dispatch(WM_PAINT, 0, 0);
    }

    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            const bool alt = k->key() == Qt::Key_Alt || (k->modifiers() & Qt::AltModifier);
            const WPARAM key =
                k->key() == Qt::Key_Escape ? VK_ESCAPE : static_cast<WPARAM>(k->nativeVirtualKey());
            owner->Dispatch(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 0);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = m->position().toPoint();
            const uint32_t msg = m->button() == Qt::LeftButton    ? WM_LBUTTONDOWN
                                 : m->button() == Qt::RightButton ? WM_RBUTTONDOWN
                                                                  : WM_MBUTTONDOWN;
            owner->Dispatch(msg, 0, MakePointParam(p.x(), p.y()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = m->position().toPoint();
            if (m->button() == Qt::LeftButton) owner->Dispatch(WM_LBUTTONUP, 0, MakePointParam(p.x(), p.y()));
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = m->position().toPoint();
            lastPointer = m->globalPosition().toPoint();
            owner->Dispatch(WM_MOUSEMOVE, 0, MakePointParam(p.x(), p.y()));
            return true;
        }
        case QEvent::FocusIn:
            owner->Dispatch(WM_ACTIVATE, 1, 0);
            return true;
        case QEvent::FocusOut:
            owner->Dispatch(WM_ACTIVATE, 0, 0);
            return true;
        case QEvent::Close:
            // The window manager asked: a close like any other, done by us.
            e->ignore();
            owner->PostMessage(WM_CLOSE);
            return true;
        case QEvent::Resize:
            QWindow::event(e);
            owner->SetClientSize(width(), height());
            return true;
        default:
            return QWindow::event(e);
        }
    }

  public:
    PlatformWindow* owner;
};

class QtNativeWindow : public NativeWindow {
  public:
    explicit QtNativeWindow(PlatformWindow* owner) : owner(owner) {}
    ~QtNativeWindow() override { Destroy(); }

    bool Create(const CreateStruct& cs) override {
        const uint32_t root = x11::RootWindow();
        const bool child = (cs.style & WS_CHILD) != 0;
        if (child && root != 0 && cs.foreignParent == root) return DrawOnRoot(root);
        auto w = std::make_unique<EventWindow>(owner);
        Qt::WindowFlags flags = Qt::Window;
        if (child && cs.foreignParent != 0 && cs.foreignParent != root) {
            Rect inside;
            // Qt takes any number as a window: ask the server first.
            if (!x11::WindowGeometry(static_cast<uint32_t>(cs.foreignParent), &inside)) return false;
            foreign.reset(QWindow::fromWinId(static_cast<WId>(cs.foreignParent)));
            if (!foreign) return false;
            w->setParent(foreign.get());
            // Input goes to the window we sit in (xscreensaver unblanks on
            // it; a dialog gets its own clicks through our parent pointer).
            flags = Qt::Widget | Qt::WindowDoesNotAcceptFocus |
                    (cs.parent ? Qt::WindowFlags() : Qt::WindowTransparentForInput);
            parentId = static_cast<uint32_t>(cs.foreignParent);
        } else if (child && cs.parent && cs.parent->Native()) {
            auto* p = static_cast<QtNativeWindow*>(cs.parent->Native());
            w->setParent(p->window.get());
            flags = Qt::Widget | Qt::WindowDoesNotAcceptFocus;
        } else if (cs.style & WS_POPUP) {
            flags = Qt::Window | Qt::FramelessWindowHint;
        }
        // Top-level or pop-up alike: above everything, docks and panels
        // included, with no frame and no window manager's say.
        if (cs.exStyle & WS_EX_TOPMOST)
            flags |= Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;
        if (cs.exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
        w->setFlags(flags);
        if (!cs.title.empty()) w->setTitle(QString::fromStdString(cs.title));
        w->setGeometry(cs.rect.left, cs.rect.top, cs.rect.right - cs.rect.left, cs.rect.bottom - cs.rect.top);
        if (cs.windowClass.invisibleCursor) w->setCursor(Qt::BlankCursor);
        w->create();
        if (!w->handle()) return false;
        if (xcb_connection_t* c = x11::Connection()) {
            // Areas the server exposes are black, the scene's background,
            // before we draw.
            const uint32_t black = 0;
            xcb_change_window_attributes(c, static_cast<uint32_t>(w->winId()), XCB_CW_BACK_PIXEL, &black);
        }
        window = std::move(w);
        if (parentId) {
            auto lost = alive;
            PlatformWindow* target = owner;
            const bool fill = cs.fillParent;
            EventWindow* ew = window.get();
            const uint32_t self = static_cast<uint32_t>(window->winId());
            watch = x11::WatchStructure(parentId,
                                        [lost, target, fill, ew, self](bool destroyed, int32_t w, int32_t h) {
                                            if (!*lost) return;
                                            if (destroyed) {
                                                // The server destroyed our window with its parent.
                                                x11::ExpectGone(self);
                                                QMetaObject::invokeMethod(
                                                    QCoreApplication::instance(),
                                                    [lost, target] {
                                                        if (*lost) target->NativeWindowLost();
                                                    },
                                                    Qt::QueuedConnection);
                                            } else if (fill && (w != ew->width() || h != ew->height())) {
                                                ew->setGeometry(0, 0, w, h);
                                            }
                                        });
        }
        if (!(cs.style & WS_VISIBLE)) return true;
        // Without an X server only the compositor can put a window over
        // everything: ask it for full screen.
        if ((cs.exStyle & WS_EX_TOPMOST) && !x11::Connection())
            window->showFullScreen();
        else if (cs.style & WS_MAXIMIZE)
            window->showMaximized();
        else
            window->show();
        return true;
    }

    void Destroy() override {
        *alive = false;
        alive = std::make_shared<bool>(true);
        if (watch) x11::Unwatch(watch);
        watch = 0;
        if (exposeWatch) x11::Unwatch(exposeWatch);
        exposeWatch = 0;
        // The desktop's own background comes back.
        if (rootId) x11::ClearWindow(rootId);
        rootId = 0;
        parentId = 0;
        store.reset();
        staging = QImage();
        window.reset();
        foreign.reset();
    }

    uint64_t Handle() const override { return window ? static_cast<uint64_t>(window->winId()) : rootId; }

    Rect ClientRect() const override {
        if (rootId) return rootRect;
        if (!window) return {};
        return {0, 0, window->width(), window->height()};
    }

    // The root window is always there to be seen, between the windows over it.
    bool IsExposed() const override { return rootId != 0 || (window && window->isExposed()); }

    void SetGeometry(const Rect& r) override {
        if (window) window->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    void Activate() override {
        if (window) window->requestActivate();
    }

    uint64_t PutRect(const x11::SurfacePixels& p, int32_t x0, int32_t row0, int32_t w, int32_t h,
                     int32_t destX, int32_t destY) override {
        if (rootId) return x11::PutRect(rootId, p, x0, row0, w, h, destX, destY);
        if (!window) return 0;
        if (x11::Connection())
            return x11::PutRect(static_cast<uint32_t>(window->winId()), p, x0, row0, w, h, destX, destY);
        return PutThroughBackingStore(p, x0, row0, w, h, destX, destY);
    }

    void SetCursorHidden(bool hidden) override {
        if (!window) return;
        if (hidden)
            window->setCursor(Qt::BlankCursor);
        else
            window->unsetCursor();
    }

  private:
    // xscreensaver's -root with no window of its own: the picture goes onto
    // the root window itself, the desktop's background, beneath every window
    // and taking no input, as other hacks draw. What a window moving away
    // uncovers is drawn again whole; a new screen size is a new size.
    bool DrawOnRoot(uint32_t root) {
        if (!x11::WindowGeometry(root, &rootRect)) return false;
        rootId = root;
        auto lost = alive;
        PlatformWindow* target = owner;
        exposeWatch = x11::WatchExposure(root, [lost, target] {
            if (*lost) target->Dispatch(WM_PAVO_EXPOSED, 0, 0);
        });
        Rect* size = &rootRect;
        watch = x11::WatchStructure(root, [lost, target, size](bool, int32_t w, int32_t h) {
            if (!*lost || (w == size->right && h == size->bottom)) return;
            *size = {0, 0, w, h};
            target->SetClientSize(w, h);
        });
        return true;
    }

    // Without an X server (Wayland, offscreen): Qt's backing store, painted
    // and flushed for the copied rectangle only.
    uint64_t PutThroughBackingStore(const x11::SurfacePixels& p, int32_t x0, int32_t row0, int32_t w,
                                    int32_t h, int32_t destX, int32_t destY) {
        if (!x11::ClipToSurface(p, x0, row0, w, h, destX, destY)) return 0;
        if (!store) store = std::make_unique<QBackingStore>(window.get());
        if (store->size() != window->size()) store->resize(window->size());
        // One staging image per window, grown when needed, not one per copy.
        if (staging.width() < w || staging.height() < h)
            staging =
                QImage(std::max(w, staging.width()), std::max(h, staging.height()), QImage::Format_RGB32);
        x11::ConvertRows(p, x0, row0, w, h, staging.bits(), static_cast<size_t>(staging.bytesPerLine()));
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(staging.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] |= 0xFF000000u; // opaque, as the format wants
        }
        const QRegion area(QRect(destX, destY, w, h));
        store->beginPaint(area);
        if (QPaintDevice* device = store->paintDevice()) {
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(destX, destY), staging, QRect(0, 0, w, h));
        }
        store->endPaint();
        store->flush(area);
        return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    }

    PlatformWindow* owner;
    std::unique_ptr<QBackingStore> store;
    QImage staging;
    std::unique_ptr<EventWindow> window;
    std::unique_ptr<QWindow> foreign;
    uint32_t parentId = 0;
    uint32_t rootId = 0; // drawing on the root window, which is not ours
    Rect rootRect;
    uint64_t watch = 0;
    uint64_t exposeWatch = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class QtBackend : public WindowBackend {
  public:
    std::unique_ptr<NativeWindow> NewNativeWindow(PlatformWindow* owner) override {
        return std::make_unique<QtNativeWindow>(owner);
    }

    void Post(std::function<void()> task) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    }

    WindowPoint CursorPos() override {
        const QPoint p = x11::Connection() ? QCursor::pos() : lastPointer;
        return {p.x(), p.y()};
    }

    uint64_t ForegroundWindow() override { return x11::ActiveWindow(); }

    WindowPoint ScreenSize() override {
        if (x11::Connection()) return x11::ScreenSize();
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? WindowPoint{s->geometry().width(), s->geometry().height()} : WindowPoint{};
    }

    int ScreenDepth() override {
        if (x11::Connection()) return x11::ScreenFormat().depth;
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->depth() : 32;
    }

    // exit, not quit: quit() is refused while a window sits in a foreign parent.
    void Quit(int code) override { QCoreApplication::exit(code); }

    bool ForeignClientRect(uint64_t handle, Rect* out) override {
        return handle <= 0xFFFFFFFFu && x11::WindowGeometry(static_cast<uint32_t>(handle), out);
    }

    std::vector<Rect> ScreenRects() override {
        std::vector<Rect> rects;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) return rects;
        auto add = [&rects](const QScreen* s) {
            // Device pixels: the surfaces are made pixel for pixel.
            const QRect g = s->geometry();
            const qreal ratio = s->devicePixelRatio();
            const int x = qRound(g.x() * ratio), y = qRound(g.y() * ratio);
            rects.push_back({x, y, x + qRound(g.width() * ratio), y + qRound(g.height() * ratio)});
        };
        add(primary);
        for (const QScreen* s : QGuiApplication::screens())
            if (s != primary) add(s);
        if (rects.size() == 1 && x11::Connection()) {
            std::vector<Rect> xinerama = x11::XineramaScreens();
            if (xinerama.size() > 1) return xinerama;
        }
        return rects;
    }

    void WatchScreens(std::function<void()> changed) override { screensChanged = std::move(changed); }

    // Qt has updated its screen list when its signals arrive; the watcher runs
    // from the event loop after them, once for a burst of changes.
    void ScreensChanged() {
        if (pending) return;
        pending = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                pending = false;
                if (screensChanged) {
                    auto call = screensChanged; // the watcher may replace itself
                    call();
                }
            },
            Qt::QueuedConnection);
    }

  private:
    std::function<void()> screensChanged;
    bool pending = false;
};

QtBackend* backend = nullptr;

int termPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop does the rest.
    [[maybe_unused]] ssize_t n = write(termPipe[1], &byte, 1);
}

void InstallTerminationHandler() {
    if (termPipe[0] >= 0 || pipe(termPipe) != 0) return;
    for (int fd : termPipe)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(termPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        [[maybe_unused]] ssize_t n = read(termPipe[0], buffer, sizeof buffer);
        // An orderly end: the main window goes as if closed, then the loop
        // ends and the application's exit processing runs.
        if (PlatformWindow* main = GetMainWindow()) main->DestroyWindow();
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

ScreenCaps RealScreenCaps() {
    ScreenCaps caps;
    if (WindowBackend* b = GetWindowBackend()) caps.depth = b->ScreenDepth();
    caps.rasterCaps = RC_DIBTODEV;
    return caps;
}

} // namespace

void InstallQtWindowBackend() {
    if (backend || !QCoreApplication::instance()) return;
    backend = new QtBackend;
    SetWindowBackend(backend);
    SetScreenCapsProvider(RealScreenCaps);
    InstallTerminationHandler();
    x11::Connection(); // nothing to open: Qt's connection is used as is
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A changed screen mode reaches every window, which remakes its surface.
        auto tell = [] { PlatformWindow::Broadcast(WM_DISPLAYCHANGE); };
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, tell);
        if (QScreen* s = app->primaryScreen()) QObject::connect(s, &QScreen::geometryChanged, tell);
        // Monitors coming, going or moving reach the screen watcher.
        auto watch = [](QScreen* s) {
            QObject::connect(s, &QScreen::geometryChanged, [] { backend->ScreensChanged(); });
        };
        for (QScreen* s : app->screens())
            watch(s);
        QObject::connect(app, &QGuiApplication::screenAdded, [watch](QScreen* s) {
            watch(s);
            backend->ScreensChanged();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, [] { backend->ScreensChanged(); });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, [] { backend->ScreensChanged(); });
    }
}
