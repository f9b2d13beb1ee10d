// The benchmark window: timing, its safety net and its report.
#include "config/benchmarkwnd.h"

#include "base/redrawlist.h"
#include "base/registeredmessages.h"
#include "base/tickcount.h"
#include "platform/x11.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

constexpr uint32_t kTimedMilliseconds = 5000; // the measurement ends after the frame crossing this
constexpr int kSafetyMilliseconds = 10000;    // a machine too slow for a frame in 5 s still gets a result
constexpr int32_t kMaxWidth = 640, kMaxHeight = 480;

// What the window class of the benchmark asks: the hourglass over it and the
// stock grey brush around the drawn area.
void DressWindow(uint64_t handle) {
    if (!qGuiApp) return;
    for (QWindow* w : QGuiApplication::allWindows())
        if (static_cast<uint64_t>(w->winId()) == handle) w->setCursor(Qt::WaitCursor);
    xcb_connection_t* c = x11::Connection();
    if (!c) return;
    const x11::PixelFormat& f = x11::ScreenFormat();
    uint32_t grey = 0;
    if (f.trueColour) {
        // 128 of 255 in every channel, whatever the masks.
        for (uint32_t mask : {f.redMask, f.greenMask, f.blueMask}) {
            if (!mask) continue;
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const uint32_t max = mask >> shift;
            grey |= ((max * 128 + 127) / 255) << shift;
        }
    }
    const auto id = static_cast<xcb_window_t>(handle);
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &grey);
    xcb_clear_area(c, 0, id, 0, 0, 0, 0);
    xcb_flush(c);
}

} // namespace

Rect BenchmarkRenderRect(const Rect& client) {
    Rect r = client;
    // An odd excess leaves one pixel more than the limit (641 wide).
    if (r.right - r.left > kMaxWidth) {
        const int32_t in = (r.right - r.left - kMaxWidth) / 2;
        r.left += in;
        r.right -= in;
    }
    if (r.bottom - r.top > kMaxHeight) {
        const int32_t in = (r.bottom - r.top - kMaxHeight) / 2;
        r.top += in;
        r.bottom -= in;
    }
    return r;
}

BenchmarkWnd::BenchmarkWnd(CCAnimation* animation, int32_t transparency)
    : CCAnimationWnd(animation, transparency, 1) {}

BenchmarkWnd::~BenchmarkWnd() = default;

bool BenchmarkWnd::CreateFullScreen(PlatformWindow* notify) {
    notifyWindow = notify ? notify->GetHandle() : 0;
    CreateStruct cs;
    cs.windowClass.ownDC = true;
    cs.windowClass.blackBackground = false;
    // The primary monitor only: one surface, one measurement, however many
    // monitors there are.
    windowRect = GetPrimaryScreenRect();
    cs.exStyle = WS_EX_TOPMOST;
    cs.style = WS_POPUP | WS_VISIBLE;
    cs.rect = windowRect;
    cs.parent = notify;
    return CreateEx(cs);
}

void BenchmarkWnd::GetRenderRect(Rect* out) {
    Rect client;
    GetClientRect(&client);
    *out = BenchmarkRenderRect(client);
}

int BenchmarkWnd::OnCreate(const CreateStruct& cs) {
    if (CCAnimationWnd::OnCreate(cs) == -1) return -1;
    safetyTimer = std::make_unique<QTimer>();
    safetyTimer->setSingleShot(true);
    QObject::connect(safetyTimer.get(), &QTimer::timeout, [this] { PostMessage(WM_CLOSE); });
    safetyTimer->start(kSafetyMilliseconds);
    timerId = 1;
    DressWindow(GetHandle());
    AddRedrawWindow(this, 0); // every idle pass: the count is bound by rendering alone
    return 0;
}

void BenchmarkWnd::OnPaint() {
    // frames starts at -1: the first two paints both restart the clock, so
    // timing begins with the second frame, after the surface's first full
    // clear.
    if (frames <= 0) startTick = clock();
    CCAnimationWnd::OnPaint();
    elapsed = clock() - startTick;
    frames += 1;
    if (elapsed > kTimedMilliseconds) PostMessage(WM_CLOSE);
}

LRESULT BenchmarkWnd::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // The dialog is looked up by handle: it may have gone meanwhile.
        if (PlatformWindow* notify = PlatformWindow::FromHandle(notifyWindow))
            notify->PostMessage(RegisterWindowMessage(kSpeedMessageName), static_cast<WPARAM>(frames),
                                static_cast<LPARAM>(elapsed));
    }
    return CCAnimationWnd::WindowProc(message, wParam, lParam);
}

void BenchmarkWnd::OnDestroy() {
    CCAnimationWnd::OnDestroy();
    if (timerId) {
        safetyTimer.reset();
        timerId = 0;
    }
}
