// The desktop side of the animation's window operations: the full-screen
// saver and the preview windows. The dialog and the benchmark windows are the
// configuration layer's; their requests go to the host it gives here.
#pragma once

#include "scene/ccanimation.h"

class DesktopAnimationHost : public AnimationHost {
  public:
    // dialogs: where the dialog and benchmark windows are made (may be null).
    explicit DesktopAnimationHost(AnimationHost* dialogs = nullptr) : dialogs(dialogs) {}
    void SetDialogHost(AnimationHost* host) { dialogs = host; }

    PlatformWindow* CreateSaverWindow(CCAnimation* animation, int transparency, int mouseTolerance) override;
    PlatformWindow* CreatePreviewWindow(CCAnimation* animation, int transparency,
                                        uint64_t parentHandle) override;
    PlatformWindow* CreateConfigDialog(CubeConfigDialog* dialog, PlatformWindow* parent) override;
    PlatformWindow* CreateBenchmarkWindow(CubeAnimation* animation, CubeConfigDialog* notify) override;

  private:
    AnimationHost* dialogs;
};

// Installs the Qt window backend and this host (SetAnimationHost), once a
// QGuiApplication exists. Returns the host, so the dialog layer can join.
DesktopAnimationHost* InstallDesktopWindows();
