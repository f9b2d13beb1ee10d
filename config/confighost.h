// The configuration layer's part of the animation host: the dialog window
// and the benchmark window. The windows layer's host sends those two
// requests here once InstallConfigDialogs has run.
#pragma once

#include "scene/ccanimation.h"

class ConfigDialogHost : public AnimationHost {
  public:
    PlatformWindow* CreateSaverWindow(CCAnimation*, int, int) override { return nullptr; }
    PlatformWindow* CreatePreviewWindow(CCAnimation*, int, uint64_t) override { return nullptr; }
    PlatformWindow* CreateConfigDialog(CubeConfigDialog* dialog, PlatformWindow* parent) override;
    PlatformWindow* CreateBenchmarkWindow(CubeAnimation* animation, CubeConfigDialog* notify) override;
};

// Installs the desktop windows (InstallDesktopWindows) with this layer
// joined to them. Needs a QApplication; safe to call more than once.
void InstallConfigDialogs();

// The next dialog opened without an owner of ours belongs to this window of
// another program (the one in front when /c started): the window manager
// keeps the dialog above it. 0 for none.
void SetForeignDialogOwner(uint64_t handle);
