// The modes' windows: the dialog, the full-screen saver and the preview.
#include "app/modes.h"

#include "config/configdialog.h"
#include "platform/application.h"
#include "platform/platformwindow.h"
#include "settings/settings.h"
#include "windows/ccanimationwnd.h"
#include "windows/gssaverwnd.h"

#include <new>

namespace {

constexpr int32_t kSaverMouseTolerance = 3; // pixels of mouse travel the saver allows

} // namespace

PlatformWindow* OpenModeWindow(ModeAction action, const CommandLine& commandLine, RunningMode& mode) {
    // The dialog is owned by the window in front now, not by the number after
    // "c"; another program's window owns it through the window manager.
    const uint64_t foreground = action == ModeAction::ConfigureForeground ? GetForegroundWindow() : 0;
    PlatformWindow* owner = PlatformWindow::FromHandle(foreground);
    mode.profile.Load();
    // A picture folder keeps its pictures for the widest monitor, from the first one.
    for (const Rect& screen : GetScreenRects())
        mode.animation.NoteSurfaceWidth(screen.right - screen.left);
    if (!mode.animation.BuildScene()) return nullptr;
    const int32_t transparency = mode.profile.settings.transparency;
    switch (action) {
    case ModeAction::ConfigureNoOwner:
    case ModeAction::ConfigureForeground:
        mode.dialog.reset(new (std::nothrow) CubeConfigDialog(mode.profile, &mode.animation, owner));
        return ConfigDialog::OpenModeless(mode.dialog.get(), owner, owner ? 0 : foreground);
    case ModeAction::RunSaver:
        return GSSaverWnd::Open(&mode.animation, transparency, kSaverMouseTolerance);
    case ModeAction::Preview:
        return CCAnimationWnd::OpenPreview(
            &mode.animation, transparency,
            commandLine.rootWindow ? PlatformApplication::RootWindowHandle() : commandLine.handle,
            commandLine.wallpaper ? 1000u / static_cast<uint32_t>(WallpaperFpsLimit()) : 15u);
    default:
        return nullptr;
    }
}
