// pavocube: the screen saver program, every mode.
#include "app/commandline.h"
#include "app/cubesaverapp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool namesXWindow = NamesXWindow(ParseArguments(arguments, getenv("XSCREENSAVER_WINDOW")));
    PlatformApplication::ChoosePlatform(namesXWindow);
    std::string reason = PlatformApplication::NoDisplayReason();
    if (!reason.empty()) {
        std::fprintf(
            stderr,
            "pavocube: %s; it needs a display, X11 or Wayland (run it on the desktop, or under Xvfb)\n",
            reason.c_str());
        return 1;
    }
    CubeSaverApp app(argc, argv, std::move(arguments));
    if (namesXWindow && PlatformApplication::OnWayland()) {
        std::fputs("pavocube: /p with a window and the xscreensaver switches need X window ids, "
                   "which a Wayland desktop does not have\n",
                   stderr);
        return 1;
    }
    return app.Run();
}
