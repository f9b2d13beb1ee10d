// The animation window: creation order surface, view, redraw list; one frame
// per paint; clicks for the parent.
#include "windows/ccanimationwnd.h"

#include "base/registeredmessages.h"
#include "resources/strings.h"
#include "scene/ccanimation.h"
#include "scene/view.h"

CCAnimationWnd::CCAnimationWnd(CCAnimation* animation_, int32_t transparency_, int32_t autoDelete_)
    : PlumeWnd(transparency_), animation(animation_), autoDelete(autoDelete_) {}

CCAnimationWnd::~CCAnimationWnd() {
    // An owner may delete a window that never went through its destruction:
    // the idle pass must not repaint a deleted window.
    RemoveRedrawWindow(this);
    delete view;
    view = nullptr;
}

CCAnimationWnd* CCAnimationWnd::OpenPreview(CCAnimation* animation, int32_t transparency,
                                            uint64_t parentHandle, uint32_t redrawInterval) {
    auto* w = new CCAnimationWnd(animation, transparency, 1);
    w->redrawInterval = redrawInterval;
    return w->Create(parentHandle, nullptr) ? w : nullptr;
}

bool CCAnimationWnd::Create(uint64_t parentHandle, const Rect* rect) {
    CreateStruct cs;
    cs.windowClass.ownDC = true;
    cs.windowClass.blackBackground = true;
    if (parentHandle != 0) {
        PlatformWindow* own = PlatformWindow::FromHandle(parentHandle);
        windowRect = Rect{};
        if (rect)
            windowRect = *rect;
        else if (own)
            own->GetClientRect(&windowRect);
        else
            GetForeignClientRect(parentHandle, &windowRect); // no such window: the creation fails
        cs.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        cs.parent = own;
        cs.foreignParent = own ? 0 : parentHandle;
        cs.fillParent = rect == nullptr;
    } else {
        // An ordinary window over the screen, with a title bar: maximized,
        // so a window manager keeps its frame and close box on the screen.
        windowRect = {0, 0, GetScreenWidth(), GetScreenHeight()};
        cs.style = WS_VISIBLE | WS_MAXIMIZE;
        cs.title = LoadStringResource(IDS_APPNAME);
    }
    cs.rect = windowRect;
    return CreateEx(cs);
}

LRESULT CCAnimationWnd::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // What the window showed was lost: the next frame presents all of it.
    if (message == WM_PAVO_EXPOSED) {
        if (animation) animation->ForgetRegion();
        return 0;
    }
    // A window of its own (no parent, no owner, not inside another
    // program's window) ends on Escape, as on its window manager's close.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE && !GetParent() && !GetForeignParent()) {
        PostMessage(WM_CLOSE);
        return 0;
    }
    return PlumeWnd::WindowProc(message, wParam, lParam);
}

int CCAnimationWnd::OnCreate(const CreateStruct& cs) {
    if (PlumeWnd::OnCreate(cs) == -1) return -1;
    if (!animation) return -1;
    GetRenderRect(&windowRect);
    view = animation->CreateView(windowRect);
    if (!view) return -1;
    AddRedrawWindow(this, redrawInterval);
    return 0;
}

void CCAnimationWnd::OnDestroy() {
    RemoveRedrawWindow(this);
    PlumeWnd::OnDestroy();
}

void CCAnimationWnd::OnPaint() {
    PaintContext dc(this);
    ++frameCount; // every paint counts, drawn or not
    // No surface after a failed remake, or no view after a failed resize:
    // nothing can be drawn until the next change brings them back.
    if (dc.ClipBoxEmpty() || !region || !view || !animation) return;
    region->RealizePalette();
    region->BeginDraw();
    animation->Render(region, view);
    region->EndDraw();
}

void CCAnimationWnd::OnSize(int32_t width, int32_t height) {
    if (region && region->GetRect()->right == width && region->GetRect()->bottom == height) return;
    // A new size: a surface and a view made for it.
    GetRenderRect(&windowRect);
    delete view;
    view = animation ? animation->CreateView(windowRect) : nullptr;
    RemakeRegion();
}

void CCAnimationWnd::OnLButtonDown(WindowPoint) {
    if (GetParent()) buttonDown = 1;
}

void CCAnimationWnd::OnLButtonUp(WindowPoint at) {
    // The X server hands the release to the window the press went to, even
    // when the pointer has left it: a release outside is no click.
    Rect client;
    GetClientRect(&client);
    const bool inside =
        at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom;
    PlatformWindow* parent = GetParent();
    if (buttonDown && parent && inside) parent->SendMessage(clickMessage, 0, 0);
    buttonDown = 0;
}

void CCAnimationWnd::OnPaletteChanged(PlatformWindow* focusWindow) {
    PlumeWnd::OnPaletteChanged(focusWindow);
    if (animation) animation->ForgetRegion();
}

void CCAnimationWnd::PostNcDestroy() {
    if (autoDelete) delete this;
}

void CCAnimationWnd::RegionReplaced() {
    // The new surface may sit at the old one's address, which the animation
    // would take for the surface it drew last: tell it outright.
    if (animation) animation->ForgetRegion();
}
