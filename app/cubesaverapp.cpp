// Start-up order, mode dispatch, the idle pass and exit.
#include "app/cubesaverapp.h"

#include "app/idlepass.h"
#include "app/instanceguard.h"
#include "app/lifetime.h"
#include "app/modes.h"
#include "base/messages.h"
#include "base/redrawlist.h"
#include "base/registeredmessages.h"
#include "base/tickcount.h"
#include "images/faceimage.h"
#include "images/picturefolder.h"
#include "platform/picturereader.h"
#include "platform/platformwindow.h"
#include "platform/qtbackend.h"
#include "resources/strings.h"
#include "scene/frameclock.h"
#include "scene/startup.h"
#include "settings/profile.h"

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
    RegisterMessages([](const char* name) { return RegisterWindowMessage(name); });
    FrameClock = TickCount();

    // Face pictures in the formats photos come in, decoded by Qt.
    InstallPictureReader();
    // The profile is named after the executable, in the config folder.
    switch (StartPlainLayers(DefaultProfilePath(BaseName(ExecutablePath())))) {
    case StartupResult::Ready:
        break;
    case StartupResult::LogoDamaged:
        return false; // an altered logo: no window, no message
    case StartupResult::NoMemory:
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    mode = new (std::nothrow) RunningMode;
    if (!mode) return false;
    if (showFps) mode->animation.fpsMeter = &fpsMeter;
    // The windows the modes open.
    InstallQtWindowBackend();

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
    PlatformWindow* window = OpenModeWindow(action, commandLine, *mode);
    if (!window) return false;
    SetMainWindow(window);
    return true;
}

bool CubeSaverApp::OnIdle(long count) {
    return IdlePass(count, mode ? &mode->animation : nullptr, &SetTimeAll);
}

int64_t CubeSaverApp::IdleDelay(long count) {
    IdleWait wait = IdleWaitAfterPass(count);
    return wait.forever ? -1 : int64_t(wait.ms);
}

int CubeSaverApp::ExitInstance() {
    if (showFps) std::fprintf(stderr, "%s\n", fpsMeter.Summary().c_str());
    ReleaseProgram(mode);
    const int code = PlatformApplication::ExitInstance();
    // A picture folder's worker may still be in a decode that has not read
    // since it was told to stop: the program ends now all the same, without
    // the static destructors that would unload its decoder under it.
    if (!PictureWorkersEnded(100)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
