// CubeConfigDialog, its plain part: the holder of the settings record in
// every mode. The animation makes one at its first scene build; constructing
// it loads the settings and opens the face images. The dialog window that
// edits it (configure mode) is the desktop layer's.
#pragma once

#include "settings/settings.h"

#include <cstdint>

class CubeAnimation;  // scene/
class PlatformWindow; // platform/

class CubeConfigDialog {
  public:
    CubeConfigDialog(CubeAnimation* animation, PlatformWindow* parent);
    // Gives back the six face-image references.
    virtual ~CubeConfigDialog();
    CubeConfigDialog(const CubeConfigDialog&) = delete;
    CubeConfigDialog& operator=(const CubeConfigDialog&) = delete;

    // Drops every face-image reference (the window's destruction does this too).
    void ReleaseFaceImages();

    CubeAnimation* animation;         // not owned; the animation owns this object
    PlatformWindow* parentWindow;     // the owner given at construction, or null
    PlatformWindow* window = nullptr; // the dialog window, while it is open
    CubeSettings settings;
    // 1 from the Benchmark or Reset button until the result arrives: the
    // animation then builds the two-cube test scene.
    int32_t benchmarkRunning = 0;
};
