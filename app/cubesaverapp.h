// CubeSaverApp: the process entry of every mode. Start-up checks the logo,
// starts video support and the render tables, makes the mode's settings and
// animation and opens the window the command line asks for; the idle passes drive the
// frames; exit takes everything down again.
#pragma once

#include "app/commandline.h"
#include "platform/application.h"
#include "scene/fpsoverlay.h"

#include <string>
#include <vector>

struct RunningMode;

class CubeSaverApp : public PlatformApplication {
  public:
    CubeSaverApp(int& argc, char** argv, std::vector<std::string> arguments);
    ~CubeSaverApp() override;

    bool InitInstance() override;
    bool OnIdle(long count) override;
    int64_t IdleDelay(long count) override;
    int ExitInstance() override;

    RunningMode* mode = nullptr; // owned; null before start-up and after exit
    bool showFps = false;        // -fps: the frame rate over the picture, and on stderr at exit

  private:
    bool OpenMode(const CommandLine& commandLine);
    FpsMeter fpsMeter;
    std::vector<std::string> arguments;
};
