// Start-up order, mode dispatch, the idle pass and exit.
#include "app/cubesaverapp.h"

#include "app/idlepass.h"
#include "app/instanceguard.h"
#include "app/lifetime.h"
#include "app/messages.h"
#include "app/redrawlist.h"
#include "app/registeredmessages.h"
#include "app/tickcount.h"
#include "config/confighost.h"
#include "images/dib.h"
#include "images/faceimage.h"
#include "images/videoimage.h"
#include "platform/picturereader.h"
#include "platform/platformwindow.h"
#include "resources/strings.h"
#include "scene/cubeanimation.h"
#include "scene/frameclock.h"
#include "settings/profile.h"
#include "surface/renderglobals.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::string ConfigFolder() {
    std::string path = ProfilePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CubeSaverApp::CubeSaverApp(int& argc, char** argv, std::vector<std::string> args)
    : PlatformApplication(argc, argv), arguments(std::move(args)) {
    // Redraw entries can be added outside input (a window made from a paint
    // or a timer); a sleeping idle loop must then wake up.
    SetRedrawListChangedHook(&PlatformApplication::WakeIdle);
    InstallMessageBox();
}

CubeSaverApp::~CubeSaverApp() {
    SetRedrawListChangedHook(nullptr);
}

bool CubeSaverApp::InitInstance() {
    // The profile is named after the executable, in the config folder.
    SetProfilePath(DefaultProfilePath(BaseName(ExecutablePath())));

    RegisterMessages([](const char* name) { return RegisterWindowMessage(name); });
    FrameClock = TickCount();

    char videoKey[16];
    std::snprintf(videoKey, sizeof videoKey, "%d", 584912);
    int videoSwitch = GetProfileInt("General", videoKey, 0);

    SetDefaultDib(LoadDibResource(IDB_LOGO));
    if (!CheckDefaultDib()) return false; // an altered logo: no window, no message
    LoadVideoSupport(videoSwitch);
    // Face pictures in the formats photos come in, decoded by Qt.
    InstallPictureReader();
    if (!InitRenderGlobals()) {
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    animation = new (std::nothrow) CubeAnimation;
    if (!animation) return false;
    if (showFps) animation->fpsMeter = &fpsMeter;
    // The desktop side of the animation's windows: saver, preview, dialog
    // and benchmark windows.
    InstallConfigDialogs();

    return OpenMode(ParseArguments(arguments, getenv("XSCREENSAVER_WINDOW")));
}

bool CubeSaverApp::OpenMode(const CommandLine& commandLine) {
    bool helpPresent = FileExists(HelpFilePath(ExecutablePath()));
    ModeAction action = ChooseMode(commandLine, helpPresent);
    switch (action) {
    case ModeAction::ShowPassword:
        ShowMessage(IDS_NO_PASSWORD);
        return false;
    case ModeAction::ShowNotInstalled:
        ShowMessage(IDS_NOT_INSTALLED);
        return false;
    case ModeAction::FailSilently:
        return false;
    case ModeAction::RunSaver:
        if (AcquireInstanceGuard(InstanceGuardPath(ConfigFolder())) == GuardResult::AlreadyRunning) {
#ifndef NDEBUG
            std::fputs("Already running - refusing to start\n", stderr);
#endif
            return false;
        }
        break;
    default:
        break;
    }
    PlatformWindow* window = nullptr;
    switch (action) {
    case ModeAction::ConfigureNoOwner:
        window = animation->Configure(nullptr);
        break;
    case ModeAction::ConfigureForeground:
        // The dialog is owned by the window in front now, not by the number
        // after "c"; a foreign window stays a foreign owner.
        window = animation->Configure(PlatformWindow::FromHandle(GetForegroundWindow()));
        break;
    case ModeAction::RunSaver:
        window = animation->RunSaver(3);
        break;
    case ModeAction::Preview:
        window = animation->Preview(commandLine.rootWindow ? RootWindowHandle() : commandLine.handle);
        break;
    default:
        break;
    }
    if (!window) return false;
    SetMainWindow(window);
    return true;
}

bool CubeSaverApp::OnIdle(long count) {
    return IdlePass(count, animation, &SetTimeAll);
}

int64_t CubeSaverApp::IdleDelay(long count) {
    IdleWait wait = NextIdleWait(count, FrameClock);
    return wait.forever ? -1 : int64_t(wait.ms);
}

int CubeSaverApp::ExitInstance() {
    if (showFps) std::fprintf(stderr, "%s\n", fpsMeter.Summary().c_str());
    ReleaseProgram(animation);
    return PlatformApplication::ExitInstance();
}
