// Start-up order, mode dispatch, the idle pass and exit.
#include "app/cubesaverapp.h"

#include "app/idlepass.h"
#include "app/instanceguard.h"
#include "app/messages.h"
#include "app/redrawlist.h"
#include "app/registeredmessages.h"
#include "app/tickcount.h"
#include "platform/platformwindow.h"
#include "resources/strings.h"
#include "scene/frameclock.h"
#include "settings/profile.h"

#include <cstdio>
#include <cstdlib>

#ifdef PAVO_HAVE_IMAGES
#include "images/dib.h"
#include "images/faceimage.h"
#if __has_include("images/videoimage.h")
#include "images/videoimage.h"
#define PAVO_HAVE_VIDEO 1
#endif
#endif
#ifdef PAVO_HAVE_SCENE
#include "scene/cubeanimation.h"
#include "surface/renderglobals.h"
#endif
#ifdef PAVO_HAVE_WINDOWS
#include "windows/desktophost.h"
#endif
#ifdef PAVO_HAVE_CONFIG
#include "config/confighost.h"
#endif

namespace {

void SetTimeAllImages(uint32_t now) {
#ifdef PAVO_HAVE_IMAGES
    SetTimeAll(now);
#else
    (void)now;
#endif
}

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

#ifdef PAVO_HAVE_IMAGES
    SetDefaultDib(LoadDibResource(IDB_LOGO));
    if (!CheckDefaultDib()) return false; // an altered logo: no window, no message
#endif
#ifdef PAVO_HAVE_VIDEO
    LoadVideoSupport(videoSwitch);
#else
    (void)videoSwitch; // video support not built yet
#endif
#ifdef PAVO_HAVE_SCENE
    if (!InitRenderGlobals()) {
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    animation = new CubeAnimation;
#endif
    // The desktop side of the animation's windows (SetAnimationHost with the
    // windows' AnimationHost) is installed here; without a host every mode
    // that needs a window fails to open one.
#ifdef PAVO_HAVE_WINDOWS
    InstallDesktopWindows();
#endif
#ifdef PAVO_HAVE_CONFIG
    InstallConfigDialogs(); // the dialog and benchmark windows join the host
#endif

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
    // Without the animation (not built in) no mode can open a window, and
    // start-up fails as for a window that cannot be created.
    if (!animation) return false;

    PlatformWindow* window = nullptr;
#ifdef PAVO_HAVE_SCENE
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
#endif
    if (!window) return false;
    SetMainWindow(window);
    return true;
}

bool CubeSaverApp::OnIdle(long count) {
    CCAnimation* running = nullptr;
#ifdef PAVO_HAVE_SCENE
    running = animation;
#endif
    return IdlePass(count, running, &SetTimeAllImages);
}

int64_t CubeSaverApp::IdleDelay(long count) {
    IdleWait wait = NextIdleWait(count, FrameClock);
    return wait.forever ? -1 : int64_t(wait.ms);
}

int CubeSaverApp::ExitInstance() {
#ifdef PAVO_HAVE_IMAGES
    DeleteAllImages();
#endif
#ifdef PAVO_HAVE_VIDEO
    UnloadVideoSupport();
#endif
    ClearRedrawList();
#ifdef PAVO_HAVE_SCENE
    FreeRenderGlobals();
    delete animation;
#endif
    animation = nullptr;
    return PlatformApplication::ExitInstance();
}
