// Opening the saver and preview windows for the animation.
#include "windows/desktophost.h"

#include "platform/qtbackend.h"
#include "windows/ccanimationwnd.h"
#include "windows/gssaverwnd.h"

PlatformWindow* DesktopAnimationHost::CreateSaverWindow(CCAnimation* animation, int transparency,
                                                        int mouseTolerance) {
    auto* w = new GSSaverWnd(animation, transparency, mouseTolerance);
    // On failure the window object has deleted itself.
    return w->CreateFullScreen(GetForegroundWindow()) ? w : nullptr;
}

PlatformWindow* DesktopAnimationHost::CreatePreviewWindow(CCAnimation* animation, int transparency,
                                                          uint64_t parentHandle) {
    auto* w = new CCAnimationWnd(animation, transparency, 1);
    return w->Create(parentHandle, nullptr) ? w : nullptr;
}

PlatformWindow* DesktopAnimationHost::CreateConfigDialog(CubeConfigDialog* dialog, PlatformWindow* parent) {
    return dialogs ? dialogs->CreateConfigDialog(dialog, parent) : nullptr;
}

PlatformWindow* DesktopAnimationHost::CreateBenchmarkWindow(CubeAnimation* animation,
                                                            CubeConfigDialog* notify) {
    return dialogs ? dialogs->CreateBenchmarkWindow(animation, notify) : nullptr;
}

DesktopAnimationHost* InstallDesktopWindows() {
    static DesktopAnimationHost host;
    InstallQtWindowBackend();
    SetAnimationHost(&host);
    return &host;
}
