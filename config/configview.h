// The configuration dialog's window as its logic sees it: one helper per
// widget kind, addressed by control id, plus the few windows the dialog
// opens. The Qt dialog implements it; tests drive the logic through a fake.
#pragma once

#include <cstdint>
#include <string>

struct OpenFileRequest {
    std::string directory; // initial directory, "" for the chooser's own
    std::string fileName;  // initial file name
    std::string filter;    // "name|patterns|...||", the Windows filter form
    uint32_t filterIndex;  // 1-based; 0 means the first filter
};

struct OpenFileResult {
    std::string path;     // the chosen file, full path
    uint32_t filterIndex; // 1-based filter the user ended with
};

class ConfigView {
  public:
    virtual ~ConfigView() = default;

    // Edits (and static texts). Setting a text may deliver its change
    // notification at once.
    virtual std::string GetText(int32_t id) = 0;
    virtual void SetText(int32_t id, const std::string& text) = 0;
    // Check boxes and radio buttons.
    virtual bool GetCheck(int32_t id) = 0;
    virtual void SetCheck(int32_t id, bool checked) = 0;
    // Any control.
    virtual void ShowControl(int32_t id, bool shown) = 0;
    virtual void EnableControl(int32_t id, bool enabled) = 0;
    virtual void SetTitle(const std::string& title) = 0;

    // The live preview in place of the placeholder; false when it could not
    // be made (the dialog then works without it).
    virtual bool CreatePreview(int32_t transparency) = 0;
    // Each does nothing without a preview.
    virtual void SetPreviewTransparency(int32_t transparency) = 0;
    virtual void SendPreviewDisplayChange() = 0;
    virtual void DestroyPreview() = 0;

    // The window given as owner on the command line, if any.
    virtual void EnableOwner(bool enabled) = 0;
    // A click of Reset, handled after the current message.
    virtual void PostResetClick() = 0;
    // Modal, owned by the dialog; false when cancelled.
    virtual bool RunOpenFileDialog(const OpenFileRequest& request, OpenFileResult& result) = 0;
    // Modal: a folder, starting at start ("" for the chooser's own); false
    // when cancelled.
    virtual bool RunFolderDialog(const std::string& start, std::string& chosen) = 0;
    virtual void ShowHelpContents() = 0;
    virtual void RunAboutBox() = 0;
    // The full-screen saver over the animation as a test run owned by the
    // dialog: its report and its end come here.
    virtual void StartTestRun(int32_t mouseTolerance) = 0;
    // The benchmark window on the animation, reporting to the dialog; false
    // when it could not be opened.
    virtual bool StartBenchmark() = 0;
    // The dialog window goes away (OK or Cancel).
    virtual void DestroyDialog() = 0;

    // Whether video files may be chosen as face pictures.
    virtual bool VideoFacesAvailable() = 0;
    // The screen as the speed rules need it.
    virtual int32_t ScreenDepth() = 0;
    virtual int32_t ScreenWidth() = 0;
    virtual int32_t ScreenHeight() = 0;
};
