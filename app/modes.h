// What a running mode owns, and the window each mode opens. The program
// holds one RunningMode: the settings loaded from the profile, the animation
// drawn from them, and in the configure mode the dialog's logic over both.
#pragma once

#include "app/commandline.h"
#include "config/cubeconfigdialog.h"
#include "scene/cubeanimation.h"
#include "settings/cubeprofile.h"

#include <memory>

class PlatformWindow; // platform/

struct RunningMode {
    // Members go in reverse order: the dialog's logic, then the scene (which
    // borrows the face images), then the settings that hold them.
    CubeProfile profile;
    CubeAnimation animation{&profile};
    std::unique_ptr<CubeConfigDialog> dialog; // the configure mode's
};

// Loads the settings, builds the scene and opens the window of a mode that
// shows one (the dialog, the full-screen saver, the preview); that window
// becomes the main window. Null when the scene is empty or the window could
// not be made.
PlatformWindow* OpenModeWindow(ModeAction action, const CommandLine& commandLine, RunningMode& mode);
