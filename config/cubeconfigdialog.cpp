// The configuration dialog's logic: settings in and out of the controls,
// face pictures, Browse, the test run, OK and Cancel, and the benchmark's
// buttons and result.
#include "config/cubeconfigdialog.h"

#include "base/helpfile.h"
#include "base/messages.h"
#include "config/browse.h"
#include "config/dialogtemplate.h"
#include "config/resourceformat.h"
#include "config/speedresult.h"
#include "images/faceimage.h"
#include "images/picturefolder.h"
#include "images/videoimage.h"
#include "resources/strings.h"
#include "scene/cubeanimation.h"
#include "settings/idlesettings.h"
#include "settings/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The seven numeric edits and where their texts live in the record.
struct NumericField {
    int32_t id;
    std::string SettingsText::*text;
};
constexpr NumericField kNumericFields[] = {
    {IDC_CUBE_NUMBER, &SettingsText::cubeNumber}, {IDC_CUBE_SPEED, &SettingsText::cubeSpeed},
    {IDC_CUBE_SIZE, &SettingsText::cubeSize},     {IDC_BOX_NUMBER, &SettingsText::boxNumber},
    {IDC_BOX_SPEED, &SettingsText::boxSpeed},     {IDC_BOX_SIZE, &SettingsText::boxSize},
    {IDC_BOX_SPACING, &SettingsText::boxSpacing},
};

constexpr int32_t kTestRunTolerance = 64; // pixels of mouse travel the test run allows

void ReportUnsaved() {
    SetPendingMessageText("The settings could not be saved to\n" + ProfilePath());
    ShowMessage(0);
}

} // namespace

CubeConfigDialog::CubeConfigDialog(CubeProfile& profile_, CubeAnimation* animation_, PlatformWindow* parent)
    : profile(profile_), settings(profile_.settings), animation(animation_), parentWindow(parent) {}

void CubeConfigDialog::UpdateSettings(bool fromControls) {
    if (!view) return;
    if (fromControls) {
        for (const NumericField& f : kNumericFields)
            text.*f.text = view->GetText(f.id);
        imagePath = view->GetText(IDC_IMAGE_PATH);
        folderPath = view->GetText(IDC_FOLDER);
        idleMinutes = view->GetText(IDC_IDLE_AFTER);
        startWithSession = view->GetCheck(IDC_IDLE_AUTOSTART);
        settings.transparency = view->GetCheck(IDC_TRANSPARENCY) ? 1 : 0;
        settings.smooth = view->GetCheck(IDC_SMOOTH) ? 1 : 0;
        settings.fit = view->GetCheck(IDC_FIT) ? 1 : 0;
        settings.allowVideo = view->GetCheck(IDC_ALLOW_VIDEO) ? 1 : 0;
        ParseSettingsText(text, settings);
        return;
    }
    text = FormatSettingsText(settings);
    // Setting a text makes the edit report a change; those reports are the
    // transfer's own and must not re-parse the half-filled controls.
    transferring = true;
    for (const NumericField& f : kNumericFields)
        view->SetText(f.id, text.*f.text);
    view->SetText(IDC_IMAGE_PATH, imagePath);
    view->SetText(IDC_FOLDER, folderPath);
    view->SetText(IDC_IDLE_AFTER, idleMinutes);
    view->SetCheck(IDC_IDLE_AUTOSTART, startWithSession);
    view->SetCheck(IDC_TRANSPARENCY, settings.transparency != 0);
    view->SetCheck(IDC_SMOOTH, settings.smooth != 0);
    view->SetCheck(IDC_FIT, settings.fit != 0);
    view->SetCheck(IDC_ALLOW_VIDEO, settings.allowVideo != 0);
    transferring = false;
}

void CubeConfigDialog::UpdateTransparencyBox() {
    // Every surface of a screen deeper than 8 bits blends, whatever
    // "Win31UseDeep" says (it only picks the depth of the last-resort surface).
    view->EnableControl(IDC_TRANSPARENCY, settings.screenDepth > 8);
}

bool CubeConfigDialog::OnInitDialog() {
    if (!view) return false;
    view->SetTitle(VersionTitle());
    for (int32_t id : {IDC_FACE1, IDC_FACE3, IDC_FACE4, IDC_FACE5, IDC_FACE6})
        view->SetCheck(id, id == IDC_FACE1);
    currentFace = settings.fixedFace ? 1 : 0;
    imagePath = settings.imageName[currentFace];
    folderPath = settings.folder;
    idleMinutes = idleMinutesShown = std::to_string(std::max(1, (LoadIdleSettings().after + 30) / 60));
    startWithSession = autostartShown = AutostartEntryEnabled();
    UpdateSettings(false);
    lastBrowseDir.clear();
    if (settings.fixedFace) view->ShowControl(IDC_FACE6, false);
    UpdateTransparencyBox();
    view->CreatePreview(settings.transparency);
    UpdateFolderCount();
    if (settings.failedImages > 0) {
        // Which ones, so the user knows what to mend.
        std::string text = LoadStringResource(IDS_BITMAPS_FAILED);
        for (int i = 0; i < 6; ++i)
            if (!settings.imageName[i].empty() && !settings.faceImage[i])
                text += "\n" + settings.imageName[i];
        SetPendingMessageText(text);
        ShowMessage(0);
        settings.failedImages = 0;
    }
    return true;
}

void CubeConfigDialog::OnFaceButton(int face) {
    const int index = face - 1 + (settings.fixedFace ? 1 : 0);
    // With a fixed first face "Face 6" is hidden; were it reached anyway it
    // would name a seventh entry.
    if (face < 1 || index > 5) return;
    currentFace = index;
    imagePath = settings.imageName[currentFace];
    UpdateSettings(false);
}

int CubeConfigDialog::BuildScene() {
    if (!animation) return 0;
    animation->SelectBenchmarkScene(benchmarkRunning != 0);
    return animation->BuildScene();
}

void CubeConfigDialog::RebuildScene() {
    BuildScene();
    if (view) view->SetPreviewTransparency(settings.transparency);
}

void CubeConfigDialog::ReopenCurrentFace() {
    FaceImage*& face = settings.faceImage[currentFace];
    ReleaseImage(face);
    face = nullptr;
    const std::string& name = settings.imageName[currentFace];
    if (!name.empty()) face = LoadFaceImage(name);
    // The cubes borrow the images: the scene must stop pointing at the old
    // one before the message box's event loop lets a frame be drawn.
    RebuildScene();
    if (!name.empty() && !face) {
        // The reader's own cause (a run-length file), or the plain one; and the file.
        SetPendingMessageText(TakePendingMessageText(IDS_BITMAP_CORRUPT) + "\n" + name);
        ShowMessage(0);
    }
}

void CubeConfigDialog::OnImagePathKillFocus() {
    if (!view) return;
    UpdateSettings(true);
    if (settings.imageName[currentFace] == imagePath) return;
    settings.imageName[currentFace] = imagePath;
    ReopenCurrentFace();
}

void CubeConfigDialog::OnSettingsChanged() {
    if (transferring || !view) return;
    UpdateSettings(true);
    // Ticked now, video faces are on for this run too: Browse offers videos
    // and the preview plays them. Unticked, open videos play on; none opens.
    if (settings.allowVideo && !IsVideoAvailable()) LoadVideoSupport(1);
    RebuildScene();
    UpdateFolderCount();
}

void CubeConfigDialog::TakeFolder() {
    if (settings.folder == folderPath) return;
    settings.folder = folderPath;
    RebuildScene();
    UpdateFolderCount();
}

void CubeConfigDialog::OnFolderKillFocus() {
    if (!view) return;
    UpdateSettings(true);
    TakeFolder();
}

void CubeConfigDialog::OnFolderBrowse() {
    if (!view) return;
    UpdateSettings(true);
    std::string chosen;
    if (!view->RunFolderDialog(folderPath.empty() ? lastBrowseDir : folderPath, chosen)) return;
    folderPath = chosen;
    UpdateSettings(false);
    TakeFolder();
}

void CubeConfigDialog::UpdateFolderCount() {
    if (!view) return;
    const PictureFolder* folder = animation ? animation->pictureFolder.get() : nullptr;
    std::string text;
    if (!settings.folder.empty() && folder) {
        const PictureFolder::Status status = folder->GetStatus();
        const int32_t pictures = status.files - static_cast<int32_t>(status.failed.size());
        if (!status.scanned)
            text = "Reading the folder...";
        else if (!status.readable)
            text = "The folder cannot be read";
        else if (pictures <= 0)
            text = "The folder has no pictures Pavo Cube reads";
        else
            text = "The folder gave " + std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures");
    }
    view->SetText(IDC_FOLDER_COUNT, text);
}

void CubeConfigDialog::OnBrowse() {
    if (!view) return;
    const BrowseStart start = ChooseBrowseStart(imagePath, lastBrowseDir);
    const OpenFileRequest request{start.directory, start.fileName,
                                  BrowseFilterText(settings.allowVideo && view->VideoFacesAvailable()),
                                  filterIndex};
    OpenFileResult result;
    if (!view->RunOpenFileDialog(request, result)) return;
    imagePath = result.path;
    if (imagePath.find('/') != std::string::npos) lastBrowseDir = DirectoryOf(imagePath);
    filterIndex = result.filterIndex;
    settings.imageName[currentFace] = imagePath;
    UpdateSettings(false);
    ReopenCurrentFace();
}

void CubeConfigDialog::OnHelp() {
    if (view) view->ShowHelpContents();
}

void CubeConfigDialog::OnAbout() {
    if (view) view->RunAboutBox();
}

int CubeConfigDialog::OnPreviewClick() {
    // An empty scene has nothing to show.
    if (!benchmarkRunning && view && BuildScene()) view->StartTestRun(kTestRunTolerance);
    return 1;
}

void CubeConfigDialog::OnShowWindow(bool shown) {
    if (!view) return;
    if (parentWindow) view->EnableOwner(!shown);
    // Never configured: measure the machine and keep what suits it. Only on
    // showing; a dialog being hidden on its way out starts nothing.
    if (shown && settings.cubeNumber == 0) {
        saveAfterBenchmark = 1;
        view->PostResetClick();
    }
}

int CubeConfigDialog::OnDisplayChange() {
    if (!view) return 1;
    settings.screenDepth = view->ScreenDepth();
    UpdateTransparencyBox();
    view->SendPreviewDisplayChange();
    return 1;
}

void CubeConfigDialog::OnDestroy() {
    if (view) view->DestroyPreview();
    // The controls still report as they go (the Image Path field loses the
    // focus when the window is hidden): nothing they say counts any more.
    view = nullptr;
    ReleaseFaceImages();
    // The cubes borrowed the images just given back; a benchmark or test
    // run still open must not draw from them.
    BuildScene();
}

bool CubeConfigDialog::Save() {
    if (profile.Save()) return true;
    ReportUnsaved();
    return false;
}

void CubeConfigDialog::OnOK() {
    if (!view) return;
    // A path typed and confirmed with Enter never lost the focus: take it
    // as the field leaving, or it would be silently dropped.
    if (view->GetText(IDC_IMAGE_PATH) != settings.imageName[currentFace]) OnImagePathKillFocus();
    if (view->GetText(IDC_FOLDER) != settings.folder) OnFolderKillFocus();
    UpdateSettings(true);
    // Unwritten settings keep the dialog open, so nothing the user chose
    // is lost; Cancel still leaves.
    if (!Save() || !SaveIdle()) return;
    view->DestroyDialog();
}

bool CubeConfigDialog::SaveIdle() {
    // Written only when changed: an "After" of 90 s shown as 2 minutes stays 90.
    if (idleMinutes != idleMinutesShown) {
        // Text that is no number gives the least, as the other fields do.
        const int minutes = std::clamp(std::atoi(idleMinutes.c_str()), 1, 1440);
        if (!WriteProfileInt("Idle", "After", kIdleAfterRange.Clamp(minutes * 60))) {
            ReportUnsaved();
            return false;
        }
        idleMinutesShown = idleMinutes;
    }
    if (startWithSession != autostartShown) {
        std::string error;
        if (!(startWithSession ? WriteAutostartEntry(ExecutableFilePath(), error)
                               : RemoveAutostartEntry(error))) {
            SetPendingMessageText("The session's start could not be changed:\n" + error);
            ShowMessage(0);
            return false;
        }
        autostartShown = startWithSession;
    }
    return true;
}

void CubeConfigDialog::OnCancel() {
    if (view) view->DestroyDialog();
}

void CubeConfigDialog::OnBenchmark() {
    benchmarkRunning = 1;
    if (!animation || !view || !animation->StartBenchmarkScene() || !view->StartBenchmark()) {
        benchmarkRunning = 0;
        // The failed start built the test scene; the preview goes back to
        // the settings' own.
        RebuildScene();
    }
}

void CubeConfigDialog::OnReset() {
    if (settings.cubeNumber == 0) ShowMessage(IDS_WILL_TEST_SPEED);
    OnBenchmark();
    applyBenchmark = benchmarkRunning;
}

int CubeConfigDialog::OnSpeedResult(uint32_t frames, int32_t milliseconds) {
    benchmarkRunning = 0;
    RebuildScene();
    // No time measured (closed before a second frame) gives no rate: nothing
    // is reported or applied, and the result is used up.
    if (milliseconds == 0) {
        applyBenchmark = 0;
        saveAfterBenchmark = 0;
        return 1;
    }
    const double fps = FramesPerSecond(frames, milliseconds);
    if (applyBenchmark == 1) {
        ApplySpeed(fps);
        return 1;
    }
    SetPendingMessageText(FormatSpeedReport(settings.screenDepth, RoundRate(fps)));
    ShowMessage(0);
    return 1;
}

void CubeConfigDialog::ApplySpeed(double fps) {
    int32_t width = view ? view->ScreenWidth() : 0, height = view ? view->ScreenHeight() : 0;
    if (width <= 0 || height <= 0) width = 640, height = 480; // unknown screen: as measured
    const SpeedOptions chosen = ChooseSpeedOptions(FullScreenRate(fps, width, height));
    settings.cubeNumber = chosen.cubeNumber;
    settings.boxNumber = chosen.boxNumber;
    settings.cubeSize = chosen.cubeSize;
    settings.transparency = 0;
    settings.cubeSpeed = 1.0;
    settings.boxSpeed = 1.0;
    settings.boxSize = 0.3;
    settings.boxSpacing = 0.5;
    applyBenchmark = 0;
    UpdateSettings(false);
    RebuildScene();
    if (saveAfterBenchmark == 1) Save();
    saveAfterBenchmark = 0;
}
