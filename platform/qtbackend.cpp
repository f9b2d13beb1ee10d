// Qt 6 backend of PlatformWindow: one QWindow per window, its events turned
// into window messages; foreign parents watched through the X server. Our
// windows count in device pixels (the surfaces are made pixel for pixel);
// Qt's geometry is in its logical pixels, so every size and position is
// converted here by the window's device pixel ratio.
#include "platform/qtbackend.h"

#include "platform/backingstore.h"
#include "platform/shmpresenter.h"
#include "platform/x11.h"
#include "settings/screencaps.h"

#include <QCoreApplication>
#include <QCursor>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Where the latest mouse event put the pointer, in screen coordinates: the
// pointer's position where the desktop will not tell it (Wayland).
QPoint lastPointer;

QPoint ToDevice(QPointF p, qreal ratio) {
    return (p * ratio).toPoint();
}

bool Fractional(qreal ratio) {
    return ratio != std::floor(ratio);
}

// A device rectangle in Qt's logical pixels.
QRect ToLogical(const Rect& r, qreal ratio) {
    return QRect(qRound(r.left / ratio), qRound(r.top / ratio), qRound((r.right - r.left) / ratio),
                 qRound((r.bottom - r.top) / ratio));
}

// The pointer that shows nothing. Qt on Wayland hides a blank cursor only
// once it has shown another, so there it is a transparent picture.
QCursor InvisibleCursor() {
    if (x11::Connection()) return QCursor(Qt::BlankCursor);
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    return QCursor(clear, 0, 0);
}

// Where each screen sits among the device pixels our windows count in. Qt
// places screens in the compositor's logical coordinates, and each draws at
// its own ratio: a scale-2 laptop panel with a scale-1 monitor to its right
// has the monitor at logical x 1920 but 3840 device pixels of panel before
// it. The logical desktop is scaled by the largest ratio, each screen at
// its scaled corner with its own device size, so no two screens overlap
// (a screen's device size is never more than its scaled logical one) and
// with one ratio for all this is the plain scaled desktop.
struct ScreenPlace {
    QScreen* screen;
    QRect logical;
    Rect device;
    qreal ratio;
};

std::vector<ScreenPlace> ScreenPlaces() {
    std::vector<ScreenPlace> places;
    qreal largest = 1;
    for (QScreen* s : QGuiApplication::screens())
        largest = std::max(largest, s->devicePixelRatio());
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qreal ratio = s->devicePixelRatio();
        const int x = qRound(g.x() * largest), y = qRound(g.y() * largest);
        places.push_back(
            {s, g, Rect{x, y, x + qRound(g.width() * ratio), y + qRound(g.height() * ratio)}, ratio});
    }
    return places;
}

// The place of the screen whose device pixels hold this point, null when
// none does.
const ScreenPlace* PlaceAtDevicePoint(const std::vector<ScreenPlace>& places, int32_t x, int32_t y) {
    for (const ScreenPlace& p : places)
        if (x >= p.device.left && x < p.device.right && y >= p.device.top && y < p.device.bottom) return &p;
    return nullptr;
}

// A point of Qt's logical desktop among the device pixels: on the screen
// that holds it, at that screen's ratio.
QPoint DesktopToDevice(QPointF p) {
    const std::vector<ScreenPlace> places = ScreenPlaces();
    for (const ScreenPlace& s : places)
        if (QRectF(s.logical).contains(p))
            return QPoint(s.device.left, s.device.top) +
                   ((p - QPointF(s.logical.topLeft())) * s.ratio).toPoint();
    QScreen* primary = QGuiApplication::primaryScreen();
    return ToDevice(p, primary ? primary->devicePixelRatio() : 1.0);
}

class EventWindow : public QWindow {
  public:
    explicit EventWindow(PlatformWindow* owner) : owner(owner) { setSurfaceType(QSurface::RasterSurface); }

    // Places the window at a rectangle of device pixels (a new top-level
    // one on the screen that holds its corner, whose ratio converts it).
    void SetDeviceGeometry(const Rect& r) {
        if (parent()) {
            setGeometry(ToLogical(r, devicePixelRatio()));
        } else {
            // On the screen whose device pixels hold its corner, in that
            // screen's logical pixels.
            const std::vector<ScreenPlace> places = ScreenPlaces();
            const ScreenPlace* place = PlaceAtDevicePoint(places, r.left, r.top);
            if (place && !handle()) setScreen(place->screen);
            const qreal ratio = place ? place->ratio : devicePixelRatio();
            const QPoint corner =
                place ? place->logical.topLeft() + QPoint(qRound((r.left - place->device.left) / ratio),
                                                          qRound((r.top - place->device.top) / ratio))
                      : QPoint(qRound(r.left / ratio), qRound(r.top / ratio));
            setGeometry(
                QRect(corner, QSize(qRound((r.right - r.left) / ratio), qRound((r.bottom - r.top) / ratio))));
        }
        deviceSize = {r.right - r.left, r.bottom - r.top};
        takenRatio = devicePixelRatio();
        FitNative(r);
    }

    // Qt's logical pixels cannot express every device size at a fractional
    // ratio: on X the native window then gets the exact rectangle.
    void FitNative(const Rect& r) {
        xcb_connection_t* c = x11::Connection();
        if (!c || !handle() || !Fractional(devicePixelRatio())) return;
        const uint32_t values[] = {static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                                   static_cast<uint32_t>(deviceSize.x), static_cast<uint32_t>(deviceSize.y)};
        xcb_configure_window(c, static_cast<uint32_t>(winId()),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }

    // The inside in device pixels.
    WindowPoint DeviceSize() const { return deviceSize; }

  protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed()) return;
        FollowRatio();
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
            const QPoint p = ToDevice(m->position(), devicePixelRatio());
            const uint32_t msg = m->button() == Qt::LeftButton    ? WM_LBUTTONDOWN
                                 : m->button() == Qt::RightButton ? WM_RBUTTONDOWN
                                                                  : WM_MBUTTONDOWN;
            owner->Dispatch(msg, 0, MakePointParam(p.x(), p.y()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = ToDevice(m->position(), devicePixelRatio());
            if (m->button() == Qt::LeftButton) owner->Dispatch(WM_LBUTTONUP, 0, MakePointParam(p.x(), p.y()));
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = ToDevice(m->position(), devicePixelRatio());
            lastPointer = DesktopToDevice(m->globalPosition());
            owner->Dispatch(WM_MOUSEMOVE, 0, MakePointParam(p.x(), p.y()));
            return true;
        }
        case QEvent::FocusIn:
            owner->Dispatch(WM_ACTIVATE, 1, 0);
            return true;
        case QEvent::FocusOut: {
            // A compositor may give the focus to a window of ours that asks
            // for none (a saver's companion on another output): the desktop
            // has not taken it.
            const QWindow* next = QGuiApplication::focusWindow();
            if (next && next != this && (next->flags() & Qt::WindowDoesNotAcceptFocus)) return true;
            owner->Dispatch(WM_ACTIVATE, 0, 0);
            return true;
        }
        case QEvent::Close:
            // The window manager asked: a close like any other, done by us.
            e->ignore();
            owner->PostMessage(WM_CLOSE);
            return true;
        case QEvent::Resize:
            QWindow::event(e);
            TakeSize();
            return true;
        case QEvent::ScreenChangeInternal:
            QWindow::event(e);
            FollowRatio();
            return true;
        default:
            return QWindow::event(e);
        }
    }

  private:
    // The inside in device pixels from Qt's size: at a fractional ratio on X
    // the server knows the exact size; otherwise Qt's size at the ratio is
    // the buffer's.
    void TakeSize() {
        takenRatio = devicePixelRatio();
        Rect native;
        if (x11::Connection() && handle() && Fractional(takenRatio) &&
            x11::WindowGeometry(static_cast<uint32_t>(winId()), &native))
            deviceSize = {native.right, native.bottom};
        else
            deviceSize = {qRound(width() * takenRatio), qRound(height() * takenRatio)};
        owner->SetClientSize(deviceSize.x, deviceSize.y);
    }

  public:
    // Whether the ratio is still the one the device size was taken at: a
    // surface of the old size must not paint buffers of the new scale.
    bool RatioCurrent() const { return takenRatio == 0 || devicePixelRatio() == takenRatio; }

    // A window that goes to an output of another scale keeps its logical
    // size, so Qt sends no resize: its device size changes all the same,
    // and the surface must follow, or it fills a part of the buffer only.
    void FollowRatio() {
        if (takenRatio == 0 || devicePixelRatio() == takenRatio || !owner->HasWindow()) return;
        if (ratioChanged) ratioChanged();
        TakeSize();
    }

  public:
    PlatformWindow* owner;
    // Runs before the new device size is told, when the ratio changed.
    std::function<void()> ratioChanged;

  private:
    WindowPoint deviceSize;
    qreal takenRatio = 0; // at the latest size taken; 0 before the first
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
        Rect place = cs.rect;
        Qt::WindowFlags flags = Qt::Window;
        if (QWindow* own = child && !x11::Connection() ? OwnWindow(cs.foreignParent) : nullptr) {
            // Without an X server a handle names no native window: one of this
            // program's (the dialog's preview place) is found among its own.
            // The surface of a native child widget may have no buffer there,
            // which would hide ours: it sits in the top-level, over that place.
            QWindow* host = own;
            QPoint offset;
            for (; host->parent(); host = host->parent())
                offset += host->position();
            const QPoint at = ToDevice(offset, host->devicePixelRatio());
            place = {cs.rect.left + at.x(), cs.rect.top + at.y(), cs.rect.right + at.x(),
                     cs.rect.bottom + at.y()};
            w->setParent(host);
            flags = Qt::Widget | Qt::WindowDoesNotAcceptFocus;
        } else if (child && cs.foreignParent != 0 && cs.foreignParent != root) {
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
        w->SetDeviceGeometry(place);
        if (cs.windowClass.invisibleCursor) w->setCursor(InvisibleCursor());
        w->create();
        if (!w->handle()) return false;

        if (xcb_connection_t* c = x11::Connection()) {
            // Areas the server exposes are black, the scene's background,
            // before we draw.
            const uint32_t black = 0;
            xcb_change_window_attributes(c, static_cast<uint32_t>(w->winId()), XCB_CW_BACK_PIXEL, &black);
        }
        window = std::move(w);
        // Buffers made at the old scale hold pictures of the old size, which
        // the compositor would show where the next frames do not paint: the
        // store starts afresh at the new one.
        window->ratioChanged = [this] { presenter.reset(); };
        if (parentId) {
            auto lost = alive;
            PlatformWindow* target = owner;
            const bool fill = cs.fillParent;
            EventWindow* ew = window.get();
            const uint32_t self = static_cast<uint32_t>(window->winId());
            watch = x11::WatchStructure(
                parentId, [lost, target, fill, ew, self](bool destroyed, int32_t w, int32_t h) {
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
                    } else if (fill && (w != ew->DeviceSize().x || h != ew->DeviceSize().y)) {
                        ew->SetDeviceGeometry({0, 0, w, h});
                    }
                });
        }
        if (!(cs.style & WS_VISIBLE)) {
            window->FitNative(place); // exact, now that the native window exists
            return true;
        }
        // Without an X server only the compositor can put a window over
        // everything: ask it for full screen.
        if ((cs.exStyle & WS_EX_TOPMOST) && !x11::Connection()) {
            // As showFullScreen, without asking the focus for a window that
            // takes none.
            window->setWindowStates(Qt::WindowFullScreen);
            window->setVisible(true);
            if (!(flags & Qt::WindowDoesNotAcceptFocus)) window->requestActivate();
        } else if (cs.style & WS_MAXIMIZE) {
            window->showMaximized();
        } else {
            window->show();
        }
        window->FitNative(place); // exact, now that the native window is shown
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
        presenter.reset();
        shm.reset();
        noShm = storeDrew = false;
        window.reset();
        foreign.reset();
    }

    uint64_t Handle() const override { return window ? static_cast<uint64_t>(window->winId()) : rootId; }

    Rect ClientRect() const override {
        if (rootId) return rootRect;
        if (!window) return {};
        return {0, 0, window->DeviceSize().x, window->DeviceSize().y};
    }

    // The root window is always there to be seen, between the windows over it.
    bool IsExposed() const override {
        if (rootId) return true;
        if (!window) return false;
        if (window->isExposed() || x11::Connection()) return window->isExposed();
        // Qt on Wayland sends no expose to a child window made after its
        // top-level was shown: it shows as long as that top-level does.
        for (const QWindow* w = window.get(); w; w = w->parent()) {
            if (!w->isVisible()) return false;
            if (!w->parent()) return w->isExposed();
        }
        return false;
    }

    void SetGeometry(const Rect& r) override {
        if (window) window->SetDeviceGeometry(r);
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
        // Without an X server every surface goes through the backing store.
        const x11::SurfaceCopy copy{x0, row0, w, h, destX, destY};
        return StoreRects(p, &copy, 1);
    }

    bool HasBackingStore() const override { return window != nullptr; }

    uint64_t StoreRects(const x11::SurfacePixels& p, const x11::SurfaceCopy* copies, size_t count) override {
        if (!window) return 0;
        if (!window->RatioCurrent()) {
            // Qt knows the new scale before it tells us: the surface is
            // remade at the new size first (not now, while it presents).
            QPointer<EventWindow> w(window.get());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [w] {
                    if (w) w->FollowRatio();
                },
                Qt::QueuedConnection);
            return 0;
        }
        // On Wayland the window's own surface shows buffers of ours: Qt's
        // store would copy the whole last frame into every new one.
        if (!shm && !noShm) {
            shm = ShmPresenter::ForWindow(window.get(), [this] { PostExposed(); });
            noShm = !shm;
        }
        if (shm && shm->Usable()) {
            if (storeDrew) {
                // Back from Qt's store (a frame of Qt's came and went): the
                // buffers know nothing of what it showed, so the next frame
                // shows everything.
                storeDrew = false;
                shm->Forget();
                PostExposed();
                return 0;
            }
            return shm->Present(p, copies, count);
        }
        storeDrew = shm != nullptr;
        if (!presenter) presenter = std::make_unique<StorePresenter>(window.get());
        return presenter->Present(p, copies, count);
    }

    void SetCursorHidden(bool hidden) override {
        if (!window) return;
        if (hidden)
            window->setCursor(InvisibleCursor());
        else
            window->unsetCursor();
    }

  private:
    // What the window showed is lost: the next frame shows all of it. Told
    // through the event loop, never while a frame is being shown.
    void PostExposed() {
        auto lost = alive;
        PlatformWindow* target = owner;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [lost, target] {
                if (*lost) target->Dispatch(WM_PAVO_EXPOSED, 0, 0);
            },
            Qt::QueuedConnection);
    }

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

    // Our own native window with this handle, null when it is none of ours.
    // Only windows that exist natively are asked: winId() would make one.
    static QWindow* OwnWindow(uint64_t handle) {
        if (handle == 0) return nullptr;
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && static_cast<uint64_t>(w->winId()) == handle) return w;
        return nullptr;
    }

    PlatformWindow* owner;
    std::unique_ptr<EventWindow> window;
    std::unique_ptr<StorePresenter> presenter; // goes before the window it paints
    std::unique_ptr<ShmPresenter> shm;         // so does this
    bool noShm = false;                        // not Wayland, or no wl_shm
    bool storeDrew = false;                    // the last frame went through Qt's store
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
        const QPoint p = x11::Connection() ? DesktopToDevice(QCursor::pos()) : lastPointer;
        return {p.x(), p.y()};
    }

    uint64_t ForegroundWindow() override { return x11::ActiveWindow(); }

    WindowPoint ScreenSize() override {
        if (x11::Connection()) return x11::ScreenSize();
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return {};
        const qreal ratio = s->devicePixelRatio();
        return {qRound(s->geometry().width() * ratio), qRound(s->geometry().height() * ratio)};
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
        // On X the screen's true size bounds them: at a fractional ratio Qt's
        // logical sizes, scaled back, may overshoot it by a pixel.
        const WindowPoint bound = x11::Connection() ? x11::ScreenSize() : WindowPoint{};
        const std::vector<ScreenPlace> places = ScreenPlaces();
        auto add = [&rects, bound](const ScreenPlace& s) {
            // Device pixels: the surfaces are made pixel for pixel.
            Rect r = s.device;
            if (bound.x > 0 && bound.y > 0) {
                r.right = std::min(r.right, bound.x);
                r.bottom = std::min(r.bottom, bound.y);
            }
            rects.push_back(r);
        };
        for (const ScreenPlace& s : places)
            if (s.screen == primary) add(s);
        for (const ScreenPlace& s : places)
            if (s.screen != primary) add(s);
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
