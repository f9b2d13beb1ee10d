// pavocube: the screen saver program, every mode.
#include "app/cubesaverapp.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string reason = PlatformApplication::NoDisplayReason();
    if (!reason.empty()) {
        std::fprintf(stderr, "pavocube: %s; it needs an X display (run it on the desktop, or under Xvfb)\n",
                     reason.c_str());
        return 1;
    }
    CubeSaverApp app(argc, argv, std::move(arguments));
    return app.Run();
}
