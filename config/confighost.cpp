// Opening the dialog and the benchmark window for the animation.
#include "config/confighost.h"

#include "config/benchmarkwnd.h"
#include "config/configdialog.h"
#include "config/cubeconfigdialog.h"
#include "scene/cubeanimation.h"
#include "windows/desktophost.h"

#include <new>

namespace {
uint64_t foreignOwner = 0;
}

void SetForeignDialogOwner(uint64_t handle) {
    foreignOwner = handle;
}

PlatformWindow* ConfigDialogHost::CreateConfigDialog(CubeConfigDialog* dialog, PlatformWindow* parent) {
    if (!dialog) return nullptr;
    auto* d = new (std::nothrow) ConfigDialog(dialog, parent);
    if (!d) return nullptr;
    if (!d->Open()) {
        delete d;
        return nullptr;
    }
    if (!parent && foreignOwner) d->SetForeignOwner(foreignOwner);
    foreignOwner = 0;
    d->setEnabled(true);
    d->show();
    // Shown the Windows way: as the active window, keyboard included.
    d->raise();
    d->activateWindow();
    return d->Window();
}

PlatformWindow* ConfigDialogHost::CreateBenchmarkWindow(CubeAnimation* animation, CubeConfigDialog* notify) {
    auto* w = new (std::nothrow) BenchmarkWnd(animation, 0);
    if (!w) return nullptr;
    // On failure the window object has deleted itself.
    return w->CreateFullScreen(notify ? notify->window : nullptr) ? w : nullptr;
}

void InstallConfigDialogs() {
    static ConfigDialogHost host;
    InstallDesktopWindows()->SetDialogHost(&host);
}
