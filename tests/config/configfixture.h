// A configuration dialog driven without a display: a real CubeAnimation (so
// the scene it rebuilds can be counted), a fake view that behaves like the
// Qt dialog's controls and opens windows that are tokens, a private profile.
#pragma once

#include "base/messages.h"
#include "config/cubeconfigdialog.h"
#include "config/dialogtemplate.h"
#include "images/faceimage.h"
#include "scene/cubeanimation.h"
#include "scene/imagecube.h"
#include "settings/cubeprofile.h"
#include "settings/profile.h"
#include "settings/screencaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace configtest {

inline std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
}
inline void CaptureBox(const std::string&, const std::string& text) {
    Boxes().push_back(text);
}

// Counts the scene rebuilds the dialog asks for.
class CountingAnimation : public CubeAnimation {
  public:
    using CubeAnimation::CubeAnimation;
    int BuildScene() override {
        ++builds;
        return CubeAnimation::BuildScene();
    }
    int builds = 0;
};

// Window tokens: the logic only passes them on.
inline PlatformWindow* Token(uintptr_t n) {
    return reinterpret_cast<PlatformWindow*>(n);
}

// The windows the view was asked to open.
struct FakeHost {
    std::vector<int> tolerances; // test runs
    int benchmarks = 0;
    bool benchmarkSucceeds = true;
};

// Behaves as the Qt controls do: setting an edit's text reports a change at
// once, whoever set it.
class FakeView : public ConfigView {
  public:
    FakeView(CubeConfigDialog* d, FakeHost* h) : dialog(d), host(h) {}

    std::string GetText(int32_t id) override { return texts[id]; }
    void SetText(int32_t id, const std::string& t) override {
        texts[id] = t;
        if (id != IDC_IMAGE_PATH && id != IDC_FOLDER && id != IDC_FOLDER_COUNT) dialog->OnSettingsChanged();
    }
    bool GetCheck(int32_t id) override { return checks[id]; }
    void SetCheck(int32_t id, bool c) override { checks[id] = c; }
    void ShowControl(int32_t id, bool shown) override { hidden[id] = !shown; }
    void EnableControl(int32_t id, bool enabled) override { disabled[id] = !enabled; }
    void SetTitle(const std::string& t) override { title = t; }
    bool CreatePreview(int32_t) override { return preview = true; }
    void SetPreviewTransparency(int32_t t) override { previewTransparency.push_back(t); }
    void SendPreviewDisplayChange() override { ++previewDisplayChanges; }
    void DestroyPreview() override { preview = false; }
    void EnableOwner(bool e) override { ownerEnabled = e; }
    void PostResetClick() override { ++resetClicks; }
    bool RunOpenFileDialog(const OpenFileRequest& r, OpenFileResult& out) override {
        requests.push_back(r);
        if (!choice) return false;
        out = *choice;
        return true;
    }
    bool RunFolderDialog(const std::string& start, std::string& chosen) override {
        folderStarts.push_back(start);
        if (!folderChoice) return false;
        chosen = *folderChoice;
        return true;
    }
    void ShowHelpContents() override { ++helps; }
    void RunAboutBox() override { ++abouts; }
    void StartTestRun(int32_t mouseTolerance) override {
        host->tolerances.push_back(mouseTolerance);
        adopted = Token(0x5a);
    }
    bool StartBenchmark() override {
        ++host->benchmarks;
        return host->benchmarkSucceeds;
    }
    void DestroyDialog() override { ++destroyed; }
    bool VideoFacesAvailable() override { return video; }
    int32_t ScreenDepth() override { return depth; }
    int32_t ScreenWidth() override { return width; }
    int32_t ScreenHeight() override { return height; }

    // The user typing into an edit or clicking the check box.
    void Type(int32_t id, const std::string& t) { SetText(id, t); }
    void Click(int32_t id) {
        checks[id] = !checks[id];
        dialog->OnSettingsChanged();
    }

    CubeConfigDialog* dialog;
    FakeHost* host;
    std::map<int32_t, std::string> texts;
    std::map<int32_t, bool> checks, hidden, disabled;
    std::string title;
    bool preview = false;
    std::vector<int32_t> previewTransparency;
    int previewDisplayChanges = 0, resetClicks = 0, helps = 0, abouts = 0, destroyed = 0;
    std::optional<bool> ownerEnabled;
    std::vector<OpenFileRequest> requests;
    std::optional<OpenFileResult> choice;
    std::vector<std::string> folderStarts;
    std::optional<std::string> folderChoice;
    PlatformWindow* adopted = nullptr;
    bool video = false;
    int32_t depth = 32, width = 1024, height = 768;
};

// A 2 x 2, 24-bit bitmap file.
inline void WriteBitmap(const std::filesystem::path& path) {
    const unsigned char file[] = {
        'B', 'M', 70, 0, 0,   0, 0, 0, 0, 0, 54,  0,   0,   0,                      // file header
        40,  0,   0,  0, 2,   0, 0, 0, 2, 0, 0,   0,   1,   0,   24, 0, 0, 0, 0, 0, // info header
        16,  0,   0,  0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0,   0,  0, 0, 0, 0, 0, //
        255, 0,   0,  0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0,  0,             // two rows
    };
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

// A bitmap a picture folder shows: 128 x 1 pixels (a folder leaves out
// what is below 128 on both sides), grey of this shade (it shows one copy of
// each content).
inline void WriteFolderBitmap(const std::filesystem::path& path, uint8_t shade) {
    std::vector<unsigned char> file = {'B', 'M', 0, 0, 0,   0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
                                       40,  0,   0, 0, 128, 0, 0, 0, 1, 0, 0,  0, 1, 0, // info header
                                       24,  0,   0, 0, 0,   0, 0, 0, 0, 0, 0,  0, 0, 0,
                                       0,   0,   0, 0, 0,   0, 0, 0, 0, 0, 0,  0};
    file.insert(file.end(), 128 * 3, shade);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

class ConfigDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("pavo-config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        profile = (dir / "pavocube.INI").string();
        SetProfilePath(profile);
        Boxes().clear();
        SetMessageBoxPresenter(CaptureBox);
    }
    void TearDown() override {
        view.reset();
        ownedDialog.reset();
        animation.reset();
        settings.reset();
        DeleteAllImages();
        SetScreenCapsProvider(nullptr);
        SetMessageBoxPresenter(nullptr);
        DiscardPendingMessage();
        std::filesystem::remove_all(dir);
    }

    void WriteProfile(const std::string& text) { std::ofstream(profile) << text; }
    std::string ReadProfile() {
        std::ifstream in(profile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The dialog as the configure mode makes it, initialised with the fake view.
    CubeConfigDialog& Open() {
        settings = std::make_unique<CubeProfile>();
        settings->Load();
        animation = std::make_unique<CountingAnimation>(settings.get());
        animation->BuildScene();
        ownedDialog = std::make_unique<CubeConfigDialog>(*settings, animation.get(), nullptr);
        dialog = ownedDialog.get();
        view = std::make_unique<FakeView>(dialog, &host);
        dialog->AttachView(view.get());
        EXPECT_TRUE(dialog->OnInitDialog());
        return *dialog;
    }

    int Cubes() const {
        int n = 0;
        for (ThreeDObject* o = animation->objects.head; o; o = o->next)
            n += dynamic_cast<ImageCube*>(o) != nullptr;
        return n;
    }

    std::filesystem::path dir;
    std::string profile;
    FakeHost host;
    std::unique_ptr<CubeProfile> settings;
    std::unique_ptr<CountingAnimation> animation;
    std::unique_ptr<CubeConfigDialog> ownedDialog;
    CubeConfigDialog* dialog = nullptr;
    std::unique_ptr<FakeView> view;
};

} // namespace configtest
