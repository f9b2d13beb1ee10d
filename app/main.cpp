// pavocube: the screen saver program, every mode.
#include "app/commandline.h"
#include "app/cubesaverapp.h"
#include "app/idledaemon.h"
#include "app/wallpaper.h"
#include "settings/hackoptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Looked for in every position before any other parsing, so help and version answer even when
    // the rest of the command line is wrong.
    for (const std::string& a : arguments) {
        if (a == "--help" || a == "-help") {
            std::fputs(ProgramUsage().c_str(), stdout);
            return 0;
        }
        if (a == "--version" || a == "-version") {
            std::fputs(ProgramVersion().c_str(), stdout);
            return 0;
        }
    }
    IdleOptions idle;
    std::string idleError;
    // With no idle switch present this succeeds and leaves request at None, so control falls
    // through to the saver's own parsing. Here and below, main itself returns 2 for a refused
    // command line and 1 for a display that cannot serve it.
    if (!ParseIdleOptions(arguments, idle, idleError)) {
        std::fprintf(stderr, "pavocube: %s\n", idleError.c_str());
        return 2;
    }
    if (idle.request == IdleRequest::Run) return RunIdleDaemon(argc, argv, idle);
    if (idle.request != IdleRequest::None) return ChangeIdleAutostart(idle.request == IdleRequest::Enable);
    // Refused before any window: a hack with a bad option says so and ends.
    HackOptions hack;
    std::string error;
    if (!ParseHackOptions(arguments, hack, error)) {
        std::fprintf(stderr, "pavocube: %s\n", error.c_str());
        return 2;
    }
    if (const std::string* unknown = UnknownOption(hack.rest)) {
        std::fprintf(stderr, "pavocube: unknown option %s (pavocube --help lists them)\n",
                     QuoteArgument(*unknown).c_str());
        return 2;
    }
    // getenv gives null when the variable is unset, and that null is passed on as it is.
    const CommandLine commandLine = ParseArguments(hack.rest, std::getenv("XSCREENSAVER_WINDOW"));
    if (hack.Any() && !TakesHackOptions(commandLine)) {
        std::fputs("pavocube: hack options go with /s, /p, -root, -window-id or --wallpaper\n", stderr);
        return 2;
    }
    // Has to come before the profile is loaded, which RunWaylandWallpaper does on its own path.
    // Only overrides is moved from; hack.fps and hack.rest are still needed below.
    SetProfileOverrides(std::move(hack.overrides));

    if (commandLine.wallpaper) {
        // A Wayland desktop's background is the layer shell's, which Qt does
        // not speak: the native client draws there. On X the root window is
        // the background, drawn like any preview.
        PlatformApplication::ChoosePlatform(false);
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        // The prefix test also accepts "wayland-egl"; an unset variable or another platform goes
        // on to the ordinary path below.
        if (platform && std::string_view(platform).starts_with("wayland"))
            return RunWaylandWallpaper(hack.fps);
    }
    // Worked out once, ahead of ChoosePlatform, which takes it, and used again for the Wayland
    // check after app is built.
    const bool namesXWindow = NamesXWindow(commandLine);
    PlatformApplication::ChoosePlatform(namesXWindow);
    std::string reason = PlatformApplication::NoDisplayReason();
    if (!reason.empty()) {
        std::fprintf(
            stderr,
            "pavocube: %s; it needs a display, X11 or Wayland (run it on the desktop, or under Xvfb)\n",
            reason.c_str());
        return 1;
    }
    // hack.rest is moved away here and must not be read afterwards; hack.fps is a separate member
    // and stays usable.
    CubeSaverApp app(argc, argv, std::move(hack.rest));
    app.showFps = hack.fps;
    if (namesXWindow && PlatformApplication::OnWayland()) {
        std::fputs("pavocube: /p with a window and the xscreensaver switches need X window ids, "
                   "which a Wayland desktop does not have\n",
                   stderr);
        return 1;
    }
    return app.Run();
}
