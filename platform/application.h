// Our stand-in for the platform application object: a Qt application (xcb
// first) with an idle callback, and the desktop facts start-up asks for. The
// main window and registered messages are the windows' (platformwindow.h).
//
// The idle loop: passes run one after another whenever no event is waiting;
// any input resets the pass count to 0. Between passes the program may say
// how long nothing is due (IdleDelay), and the loop then sleeps until that
// time or until the next event, instead of spinning a core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QApplication;

class PlatformApplication {
  public:
    // Makes the Qt application. Call NoDisplayReason() first: without a
    // display Qt cannot start at all.
    PlatformApplication(int& argc, char** argv);
    virtual ~PlatformApplication();
    static PlatformApplication* Instance();

    // InitInstance, then (only when it succeeded) the event loop until the
    // main window is gone or Quit, then ExitInstance, whose result is the
    // process exit code.
    int Run();

    virtual bool InitInstance() = 0;
    // One idle pass; count = passes since the last activity.
    virtual bool OnIdle(long count) = 0;
    // After the pass with this count: -1 = sleep until an event, else the
    // milliseconds that may pass before the next pass (0 = at once).
    virtual int64_t IdleDelay(long count) = 0;
    virtual int ExitInstance() { return exitCode; }

    // Ends the event loop; Run then goes on to ExitInstance.
    void Quit(int code = 0);
    // Starts passes again at once (for instance a window joined the redraw
    // list from a paint or timer, not from input).
    static void WakeIdle();
    // No passes between these (nested): a modal message box is up.
    static void SuspendIdle();
    static void ResumeIdle();

    // The absolute path of the running executable.
    static std::string ExecutablePath();
    // The X root window of the default screen, 0 without X.
    static uint64_t RootWindowHandle();
    // Picks Qt's platform unless QT_QPA_PLATFORM does: Wayland when
    // WAYLAND_DISPLAY is set, else X11; a mode that draws into a given X
    // window takes X11 wherever an X display is set. Call before the
    // application is made.
    static void ChoosePlatform(bool namesXWindow);
    // Why Qt cannot start here (no display), or empty when it can; asks the
    // display of the platform chosen.
    static std::string NoDisplayReason();
    // True when the program runs on a Wayland compositor (no X window ids).
    static bool OnWayland();

    // Installs a Qt warning box as the presenter of ShowMessage.
    static void InstallMessageBox();

  private:
    struct Loop;
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<Loop> loop;
    int exitCode = 0;
};
