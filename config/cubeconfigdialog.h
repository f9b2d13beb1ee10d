// CubeConfigDialog, its plain part: the logic of the dialog that edits the
// settings of the configure mode. The mode makes one over its loaded
// settings and the animation its preview shows. The dialog window (Qt) is a
// ConfigView that forwards every control event to the handlers here, so the
// whole behaviour can be driven without a display.
#pragma once

#include "config/configview.h"
#include "settings/cubeprofile.h"

#include <cstdint>
#include <string>

class CubeAnimation;  // scene/
class PlatformWindow; // platform/

class CubeConfigDialog {
  public:
    // profile: loaded, outlives this object; animation: drawn from it (may be null).
    CubeConfigDialog(CubeProfile& profile, CubeAnimation* animation, PlatformWindow* parent);
    virtual ~CubeConfigDialog() = default;
    CubeConfigDialog(const CubeConfigDialog&) = delete;
    CubeConfigDialog& operator=(const CubeConfigDialog&) = delete;

    // Drops every face-image reference (the window's destruction does this too).
    void ReleaseFaceImages() { profile.ReleaseFaceImages(); }

    // The dialog window, while one is open; null detaches it.
    void AttachView(ConfigView* dialogView) { view = dialogView; }

    // fromControls: the controls into the record (clamped); otherwise the
    // record into the controls, with change handling off meanwhile.
    void UpdateSettings(bool fromControls);

    // Handlers. The window calls them for its controls' events.
    bool OnInitDialog();
    void OnFaceButton(int face); // 1..6 as the buttons read
    void OnImagePathKillFocus();
    void OnSettingsChanged(); // any numeric edit changed, or the check box clicked
    void OnBrowse();
    void OnFolderKillFocus();
    void OnFolderBrowse();
    // The line saying what the picture folder gave; the window calls it now
    // and then while the folder is being read.
    void UpdateFolderCount();
    void OnHelp();
    void OnAbout();
    int OnPreviewClick();
    void OnShowWindow(bool shown);
    int OnDisplayChange();
    void OnDestroy();
    void OnOK();
    void OnCancel();
    void OnBenchmark();
    void OnReset();
    // "PavoSpeed": frames and milliseconds, from the benchmark or a test run.
    int OnSpeedResult(uint32_t frames, int32_t milliseconds);
    // The benchmark's rate at 640 x 480 into the options for this screen.
    void ApplySpeed(double fps);

    CubeProfile& profile;         // not owned
    CubeSettings& settings;       // the profile's record
    CubeAnimation* animation;     // not owned
    PlatformWindow* parentWindow; // the owner given at construction, or null

    // The dialog's transient record: the texts its controls hold.
    SettingsText text;
    std::string imagePath;
    std::string folderPath;  // the Picture Folder field
    std::string idleMinutes; // "Start after [N] minutes"
    bool startWithSession = false;
    int32_t currentFace = 0; // the imageName entry the Image Path field edits
    std::string lastBrowseDir;
    uint32_t filterIndex = 0;

    // 1 from the Benchmark or Reset button until the result arrives: the
    // animation then builds the two-cube test scene.
    int32_t benchmarkRunning = 0;
    int32_t applyBenchmark = 0;     // the next result sets the options
    int32_t saveAfterBenchmark = 0; // ...and is saved (first showing)

  private:
    // The folder field's text as the settings' folder, the scene rebuilt.
    void TakeFolder();
    // The face image at currentFace reopened from its name, the scene rebuilt.
    void ReopenCurrentFace();
    // The scene rebuilt: the speed test's while one runs, else the settings'.
    int BuildScene();
    // BuildScene, and the preview told the transparency.
    void RebuildScene();
    // SaveSettings, telling the user when the profile could not be written.
    bool Save();
    // The idle daemon's time and autostart entry, where the user changed them.
    bool SaveIdle();
    void UpdateTransparencyBox();

    ConfigView* view = nullptr;
    bool transferring = false; // values are going to the controls

    // The idle fields as the dialog opened: OK writes only what changed.
    std::string idleMinutesShown;
    bool autostartShown = false;
};
