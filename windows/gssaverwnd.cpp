// The saver window's input rules, its creation and its report.
#include "windows/gssaverwnd.h"

#include "app/registeredmessages.h"
#include "app/tickcount.h"
#include "settings/profile.h"

#include <cstdlib>

GSSaverWnd::GSSaverWnd(CCAnimation* animation_, int32_t transparency_, int32_t mouseTolerance_)
    : CCAnimationWnd(animation_, transparency_, 1), mouseTolerance(mouseTolerance_),
      reportSpeed(GetProfileInt("General", "ReportSpeed", 0)) {}

bool GSSaverWnd::CreateFullScreen(uint64_t owner) {
    CreateStruct cs;
    cs.windowClass.ownDC = true;
    cs.windowClass.blackBackground = true;
    cs.windowClass.invisibleCursor = true;
    windowRect = {0, 0, GetScreenWidth(), GetScreenHeight()};
    cs.exStyle = WS_EX_TOPMOST;
    cs.style = WS_POPUP | WS_VISIBLE;
    cs.rect = windowRect;
    cs.parent = PlatformWindow::FromHandle(owner);
    return CreateEx(cs);
}

LRESULT GSSaverWnd::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        if (wParam == 0) PostMessage(WM_CLOSE);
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
        PostMessage(WM_CLOSE);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
    case WM_MOUSEMOVE: {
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
    SetActiveWindow();
    return 0;
}

void GSSaverWnd::OnDestroy() {
    CCAnimationWnd::OnDestroy();
    PlatformWindow* target = GetOwner() ? GetOwner() : GetParent();
    if (!target) return;
    if (reportSpeed)
        target->SendMessage(speedMessage, static_cast<WPARAM>(frameCount),
                            static_cast<LPARAM>(static_cast<uint32_t>(TickCount() - startTick)));
    target->SetActiveWindow();
}
