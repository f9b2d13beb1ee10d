// pavocube: the screen saver program, every mode.
#include "app/cubesaverapp.h"
#include "settings/hackoptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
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
    // Refused before any window: a hack with a bad option says so and ends.
    HackOptions hack;
    std::string error;
    if (!ParseHackOptions(arguments, hack, error)) {
        std::fprintf(stderr, "pavocube: %s\n", error.c_str());
        return 2;
    }
    if (hack.Any() && !TakesHackOptions(ParseArguments(hack.rest, std::getenv("XSCREENSAVER_WINDOW")))) {
        std::fputs("pavocube: hack options go with /s, /p, -root or -window-id\n", stderr);
        return 2;
    }
    SetProfileOverrides(std::move(hack.overrides));

    std::string reason = PlatformApplication::NoDisplayReason();
    if (!reason.empty()) {
        std::fprintf(stderr, "pavocube: %s; it needs an X display (run it on the desktop, or under Xvfb)\n",
                     reason.c_str());
        return 1;
    }
    CubeSaverApp app(argc, argv, std::move(hack.rest));
    app.showFps = hack.fps;
    return app.Run();
}
