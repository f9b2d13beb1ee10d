// The saver window's input rules, its creation and its report, and the
// companions over the other monitors.
#include "windows/gssaverwnd.h"

#include "base/registeredmessages.h"
#include "base/tickcount.h"
#include "settings/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

GSSaverWnd::GSSaverWnd(CCAnimation* animation_, int32_t transparency_, int32_t mouseTolerance_)
    : CCAnimationWnd(animation_, transparency_, 1), mouseTolerance(mouseTolerance_),
      reportSpeed(GetProfileInt("General", "ReportSpeed", 0)) {}

GSSaverWnd::GSSaverWnd(GSSaverWnd* leader_, const Rect& screen, int32_t scene_)
    : CCAnimationWnd(leader_->animation, leader_->transparency, 1), mouseTolerance(leader_->mouseTolerance),
      reportSpeed(0), leader(leader_), isCompanion(true), screenRect(screen) {
    scene = scene_;
}

bool GSSaverWnd::CreateOnScreen(const Rect& screen, uint32_t exStyle, PlatformWindow* owner) {
    CreateStruct cs;
    cs.windowClass.ownDC = true;
    cs.windowClass.blackBackground = true;
    cs.windowClass.invisibleCursor = true;
    windowRect = screen;
    cs.exStyle = exStyle;
    cs.style = WS_POPUP | WS_VISIBLE;
    cs.rect = windowRect;
    cs.parent = owner;
    return CreateEx(cs);
}

GSSaverWnd* GSSaverWnd::Open(CCAnimation* animation, int32_t transparency, int32_t mouseTolerance) {
    auto* w = new GSSaverWnd(animation, transparency, mouseTolerance);
    // On failure the window object has deleted itself.
    return w->CreateFullScreen(GetForegroundWindow()) ? w : nullptr;
}

bool GSSaverWnd::CreateFullScreen(uint64_t owner) {
    // One monitor: (0, 0) to the screen's size, as ever.
    screenRect = GetPrimaryScreenRect();
    if (!CreateOnScreen(screenRect, WS_EX_TOPMOST, PlatformWindow::FromHandle(owner))) return false;
    FollowScreens();
    const uint64_t self = GetHandle();
    WatchScreens([self] {
        if (auto* w = dynamic_cast<GSSaverWnd*>(PlatformWindow::FromHandle(self))) w->FollowScreens();
    });
    return true;
}

void GSSaverWnd::FollowScreens() {
    if (isCompanion || !HasWindow()) return;
    std::vector<Rect> screens = GetScreenRects();
    const std::vector<Rect> all = screens;
    if (screens.front() != screenRect) {
        screenRect = screens.front();
        MoveWindow(screenRect); // the new size remakes the surface and the view
    }
    screens.erase(screens.begin());
    // Companions whose monitor is gone go; those still over one stay as they are.
    for (GSSaverWnd* c : std::vector<GSSaverWnd*>(companions)) {
        auto same = std::find(screens.begin(), screens.end(), c->screenRect);
        if (same != screens.end()) {
            screens.erase(same);
            continue;
        }
        std::erase(companions, c);
        c->leader = nullptr;
        c->DestroyWindow();
    }
    for (const Rect& screen : screens) {
        if (IsRectEmpty(screen) || screen == screenRect) continue; // mirrored monitors show the leader
        // Each monitor keeps its place in the list, so its scene, while it stays.
        const auto place = std::find(all.begin() + 1, all.end(), screen) - all.begin();
        auto* c = new GSSaverWnd(this, screen, int32_t(place));
        // Never the focus: the leader keeps it, so losing it still means the
        // desktop took it. A companion that cannot be made is gone already.
        if (c->CreateOnScreen(screen, WS_EX_TOPMOST | WS_EX_NOACTIVATE, this)) companions.push_back(c);
    }
}

void GSSaverWnd::CloseSaver() {
    (leader ? static_cast<PlatformWindow*>(leader) : this)->PostMessage(WM_CLOSE);
}

LRESULT GSSaverWnd::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        if (wParam == 0) CloseSaver();
        break;
    case WM_SETCURSOR:
        if (Native()) Native()->SetCursorHidden(true);
        break;
    case WM_NCACTIVATE:
        if (wParam == 0) return 0;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        CloseSaver();
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
    case WM_MOUSEMOVE: {
        // The group measures one travel, from the first move over any of it.
        if (leader) {
            leader->SendMessage(WM_MOUSEMOVE, wParam, lParam);
            break;
        }
        // Screen coordinates, measured from the first move: small moves add up.
        const WindowPoint p = GetCursorPos();
        if (!haveStartPos) {
            startPos = p;
            haveStartPos = 1;
        } else if (std::abs(p.x - startPos.x) + std::abs(p.y - startPos.y) > mouseTolerance) {
            PostMessage(WM_CLOSE);
        }
        break;
    }
    default:
        break;
    }
    return CCAnimationWnd::WindowProc(message, wParam, lParam);
}

int GSSaverWnd::OnCreate(const CreateStruct& cs) {
    if (CCAnimationWnd::OnCreate(cs) == -1) return -1;
    startTick = TickCount();
    if (!isCompanion) SetActiveWindow();
    return 0;
}

void GSSaverWnd::OnDestroy() {
    if (isCompanion) {
        CCAnimationWnd::OnDestroy();
        // Closed on its own (not by its leader): the whole saver ends.
        if (leader) {
            std::erase(leader->companions, this);
            leader->PostMessage(WM_CLOSE);
            leader = nullptr;
        }
        return;
    }
    WatchScreens(nullptr);
    for (GSSaverWnd* c : std::vector<GSSaverWnd*>(companions)) {
        c->leader = nullptr;
        c->DestroyWindow(); // deletes itself
    }
    companions.clear();
    CCAnimationWnd::OnDestroy();
    const uint32_t elapsed = TickCount() - startTick;
    // The saver of /s: on X the window in front is another program's, which
    // cannot be told anything; the rate goes to standard error instead.
    if (reportSpeed && GetMainWindow() == this) {
        const double fps = elapsed ? frameCount * 1000.0 / elapsed : 0.0;
        std::fprintf(stderr, "frames=%d ms=%u fps=%.1f\n", frameCount, elapsed, fps);
        std::fflush(stderr);
    }
    PlatformWindow* target = GetOwner() ? GetOwner() : GetParent();
    if (!target) return;
    if (reportSpeed)
        target->SendMessage(speedMessage, static_cast<WPARAM>(frameCount), static_cast<LPARAM>(elapsed));
    target->SetActiveWindow();
}
