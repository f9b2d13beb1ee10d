// The configuration dialog's logic, driven through a fake view.
#include "config/browse.h"
#include "config/speedresult.h"
#include "configfixture.h"
#include "images/picturedecoder.h"
#include "settings/idlesettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace configtest;

// Runs the configuration dialog's logic without a real window: a test writes a profile, opens the
// dialog on a fake view, then types, clicks or calls the handlers directly. It then checks the
// settings, the control texts, the number of scene builds, the message boxes and the profile on
// disk. The profile has to be written before Open, because the dialog starts from what it holds.
// Work that needs a window or a benchmark goes to the fake view and host, which record the
// requests, so the test itself plays the answer, such as a speed result. Tests without the fixture
// check the helpers on their own: browse start, filters, speed table, report text, dialog units
// and templates.
TEST_F(ConfigDialogTest, InitialisationFillsTheControlsAndReportsFailedImagesOnce) {
    WriteProfile("[Cube]\nNumber=3\nSize=1.25\nImage2=/nowhere/missing.bmp\n[Box]\nNumber=7\n");
    CubeConfigDialog& d = Open();
    EXPECT_EQ(view->title, "Pavo Cube v1.04");
    EXPECT_TRUE(view->checks[IDC_FACE1]);
    EXPECT_EQ(view->texts[IDC_CUBE_NUMBER], "3");
    EXPECT_EQ(view->texts[IDC_CUBE_SIZE], "1.25");
    EXPECT_EQ(view->texts[IDC_BOX_NUMBER], "7");
    // The field shows the name for the selected face. Face 1 is selected and has no picture, so
    // the missing Image2 does not appear here.
    EXPECT_EQ(view->texts[IDC_IMAGE_PATH], "");
    EXPECT_TRUE(view->preview);
    // The box names the file.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"One or more bitmaps failed to load\n/nowhere/missing.bmp"});
    // The count goes back to 0 once it has been reported; a count left standing would bring the
    // same box up again.
    EXPECT_EQ(d.settings.failedImages, 0);
    // Filling the controls is no edit: the scene was built once, by Configure.
    EXPECT_EQ(animation->builds, 1);
}

// The setting and the field part ways on purpose while typing: 20 is clamped to 16 for the
// settings and the scene, but the field still reads 20. Only a transfer from the settings to the
// controls, here caused by a face button, replaces the text.
TEST_F(ConfigDialogTest, TypedCountRebuildsFromTheClampedValueButKeepsTheTypedText) {
    WriteProfile("[Cube]\nNumber=2\n");
    CubeConfigDialog& d = Open();
    view->Type(IDC_CUBE_NUMBER, "2");
    view->Type(IDC_CUBE_NUMBER, "20");
    EXPECT_EQ(d.settings.cubeNumber, 16);
    EXPECT_EQ(Cubes(), 16);
    EXPECT_EQ(view->texts[IDC_CUBE_NUMBER], "20");
    d.OnFaceButton(2); // the next transfer to the controls rewrites it
    EXPECT_EQ(view->texts[IDC_CUBE_NUMBER], "16");
    EXPECT_EQ(Cubes(), 16);
}

// The view notes the transparency of each surface the preview is given. The spacing edit adds 0
// and the check box adds 1, so the list proves one new surface per change, made with the value in
// force after that change. The typed 5000 is also clamped to 1000.
TEST_F(ConfigDialogTest, EveryEditAndTheCheckBoxGiveThePreviewAFreshSurface) {
    WriteProfile("[Cube]\nNumber=2\n[General]\nWin31UseDeep=1\n");
    CubeConfigDialog& d = Open();
    view->Type(IDC_BOX_SPACING, "5000");
    EXPECT_EQ(d.settings.boxSpacing, 1000.0);
    view->Click(IDC_TRANSPARENCY);
    EXPECT_EQ(d.settings.transparency, 1);
    EXPECT_EQ(view->previewTransparency, (std::vector<int32_t>{0, 1}));
}

// With a fixed face, button n selects index n, counted from zero: button 1 shows Image2 and button
// 5 shows Image6. A sixth button would point at index 6, past the last of the six names, so it is
// hidden and a call for it leaves the selection at 5.
TEST_F(ConfigDialogTest, FixedFaceHidesFaceSixAndShiftsTheButtonsByOne) {
    WriteProfile("[Cube]\nNumber=1\nFixedFace=1\nImage1=/a/one.bmp\nImage2=/a/two.bmp\nImage6=/a/six.bmp\n");
    CubeConfigDialog& d = Open();
    EXPECT_TRUE(view->hidden[IDC_FACE6]);
    EXPECT_EQ(view->texts[IDC_IMAGE_PATH], "/a/two.bmp");
    d.OnFaceButton(1);
    EXPECT_EQ(d.currentFace, 1);
    d.OnFaceButton(5);
    EXPECT_EQ(view->texts[IDC_IMAGE_PATH], "/a/six.bmp");
    d.OnFaceButton(6); // hidden; never a seventh entry
    EXPECT_EQ(d.currentFace, 5);
}

TEST_F(ConfigDialogTest, ImagePathReloadsOnlyWhenTheTextChanged) {
    const std::string good = (dir / "good.bmp").string(), bad = (dir / "bad.bmp").string();
    WriteBitmap(good);
    std::ofstream(bad) << "not a bitmap";
    WriteProfile("[Cube]\nNumber=1\nImage1=" + good + "\n");
    CubeConfigDialog& d = Open();
    FaceImage* opened = d.settings.faceImage[0];
    ASSERT_NE(opened, nullptr);
    // The same pointer alone would not prove that nothing was reloaded, since an image released
    // and opened again could come back at the same address. The reference count and the build
    // count are compared as well.
    const int refs = opened->refCount, builds = animation->builds;

    d.OnImagePathKillFocus(); // same text
    EXPECT_EQ(d.settings.faceImage[0], opened);
    EXPECT_EQ(opened->refCount, refs);
    EXPECT_EQ(animation->builds, builds);

    view->texts[IDC_IMAGE_PATH] = bad;
    d.OnImagePathKillFocus();
    EXPECT_EQ(d.settings.faceImage[0], nullptr);
    // The name is kept even though the picture did not load; only the image pointer becomes null.
    EXPECT_EQ(d.settings.imageName[0], bad);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The bitmap does not exist or is corrupted\n" + bad});

    view->texts[IDC_IMAGE_PATH] = good;
    d.OnImagePathKillFocus();
    EXPECT_NE(d.settings.faceImage[0], nullptr);

    view->texts[IDC_IMAGE_PATH] = "";
    d.OnImagePathKillFocus(); // cleared: the logo again, without a message
    EXPECT_EQ(d.settings.faceImage[0], nullptr);
    // The list is empty only when the last reference has been given back, so this shows that
    // clearing the path released the image and did not merely forget the pointer.
    EXPECT_EQ(ImageList, nullptr);
    EXPECT_EQ(Boxes().size(), 1u);
}

// When the chooser opens in a folder other than the picture's own, the name field must carry the
// whole path, or the bare name would be looked up in the wrong folder. So /pics/a.bmp with /other/
// as the last folder gives /other/ and /pics/a.bmp, while with /pics/ it gives /pics/ and a.bmp.
TEST(BrowseStart, LastDirectoryWinsOnlyWhenItDiffersFromThePathsOwn) {
    struct Case {
        const char* path;
        const char* last;
        const char* dir;
        const char* file;
    } cases[] = {
        {"/pics/a.bmp", "", "/pics/", "a.bmp"},
        {"/pics/a.bmp", "/pics/", "/pics/", "a.bmp"},
        {"/pics/a.bmp", "/other/", "/other/", "/pics/a.bmp"},
        {"a.bmp", "", "", "a.bmp"},
        {"a.bmp", "/other/", "/other/", "a.bmp"},
        {"", "/other/", "/other/", ""},
        {"/Pics/a.bmp", "/pics/", "/pics/", "/Pics/a.bmp"}, // directories compare with case
    };
    for (const Case& c : cases) {
        const BrowseStart s = ChooseBrowseStart(c.path, c.last);
        EXPECT_EQ(s.directory, c.dir) << c.path << " | " << c.last;
        EXPECT_EQ(s.fileName, c.file) << c.path << " | " << c.last;
    }
}

// A decoder that yields no picture. The filter test needs it only so that a list of types can be
// registered along with it.
BITMAPINFOHEADER* NoPicture(const PictureRequest&, PictureOutcome*) {
    return nullptr;
}

// Positions are checked, not just contents, because the dialog remembers the chosen filter as an
// index. An entry put in front of an existing one would make a remembered index select a different
// filter.
TEST(BrowseFilter, BitmapsAndVideoKeepTheirPlacesEveryPictureTypeAfterThem) {
    const std::vector<std::string> pictures{"*.bmp", "*.dib", "*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif"};
    const auto bitmaps = ParseFilterText(BrowseFilterText(false));
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[0].name, "Bitmap Files (*.bmp; *.dib)");
    EXPECT_EQ(bitmaps[0].patterns, (std::vector<std::string>{"*.bmp", "*.dib"}));
    EXPECT_EQ(bitmaps[1].name, "Pictures (*.bmp; *.dib; *.png; *.jpg; *.jpeg; *.webp; *.gif)");
    EXPECT_EQ(bitmaps[1].patterns, pictures);
    const auto all = ParseFilterText(BrowseFilterText(true));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].patterns, std::vector<std::string>{"*.avi"});
    EXPECT_EQ(all[2].patterns, pictures);
    for (const char* video : {"*.mp4", "*.mkv", "*.webm", "*.mov", "*.avi"})
        EXPECT_NE(std::find(all[3].patterns.begin(), all[3].patterns.end(), video), all[3].patterns.end())
            << video;
    // With a decoder, the types it says it reads.
    SetPictureDecoder(&NoPicture, {"png", "tiff", "bmp"});
    // The two bitmap patterns stay in front, and the decoder's types follow in its own order
    // without repeating one already there: png, tiff and bmp add only png and tiff.
    EXPECT_EQ(ParseFilterText(BrowseFilterText(false))[1].patterns,
              (std::vector<std::string>{"*.bmp", "*.dib", "*.png", "*.tiff"}));
    // The decoder is set for the whole program, so leaving it in place would change the patterns
    // that later tests expect.
    SetPictureDecoder(nullptr);
}

TEST_F(ConfigDialogTest, BrowseKeepsDirectoryAndFilterAndLoadsWithoutComparing) {
    const std::string pic = (dir / "Face.BMP").string();
    WriteBitmap(pic);
    WriteProfile("[Cube]\nNumber=1\nImage1=/pics/old.bmp\n");
    CubeConfigDialog& d = Open();
    Boxes().clear(); // the missing old picture was reported
    d.OnBrowse();    // cancelled: nothing changes
    ASSERT_EQ(view->requests.size(), 1u);
    EXPECT_EQ(view->requests[0].directory, "/pics/");
    EXPECT_EQ(view->requests[0].fileName, "old.bmp");
    EXPECT_EQ(view->requests[0].filter,
              "Bitmap Files (*.bmp; *.dib)|*.bmp;*.dib|Pictures (*.bmp; *.dib; *.png; "
              "*.jpg; *.jpeg; *.webp; *.gif)|*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.webp;*.gif||");
    EXPECT_EQ(view->requests[0].filterIndex, 0u);
    EXPECT_EQ(d.settings.imageName[0], "/pics/old.bmp");

    view->choice = OpenFileResult{pic, 1};
    d.OnBrowse();
    EXPECT_EQ(d.settings.imageName[0], pic);
    EXPECT_EQ(view->texts[IDC_IMAGE_PATH], pic);
    EXPECT_NE(d.settings.faceImage[0], nullptr);
    // The folder of the picked file is remembered with its closing slash, the same form in which
    // requests carry their directory. The next Browse then starts there.
    EXPECT_EQ(d.lastBrowseDir, dir.string() + "/");
    EXPECT_EQ(d.filterIndex, 1u);
    EXPECT_TRUE(Boxes().empty());

    // The same file again still reopens and rebuilds.
    const int builds = animation->builds;
    d.OnBrowse();
    // Leaving the path field skips an unchanged name, but a pick does not compare: choosing the
    // same file again costs exactly one more build.
    EXPECT_EQ(animation->builds, builds + 1);
    EXPECT_EQ(view->requests.back().directory, dir.string() + "/");
    EXPECT_EQ(view->requests.back().filterIndex, 1u);
}

// Offered wherever the saver draws it: on every screen deeper than 8 bits,
// whatever Win31UseDeep says (it only chooses the in-memory surface's depth).
TEST_F(ConfigDialogTest, TransparencyBoxNeedsADeepScreenOnly) {
    struct Case {
        int depth;
        const char* deep;
        bool enabled;
    } cases[] = {{8, "1", false}, {4, "2", false}, {16, "1", true},
                 {24, "0", true}, {32, "0", true}, {24, "2", true}};
    for (const Case& c : cases) {
        // The provider lambda captures nothing, and such a lambda can read a static local but not
        // an ordinary one. The depth of the row is therefore copied here before the provider is
        // set.
        static int depth;
        depth = c.depth;
        SetScreenCapsProvider([] { return ScreenCaps{depth, RC_DIBTODEV}; });
        WriteProfile(std::string("[Cube]\nNumber=1\n[General]\nWin31UseDeep=") + c.deep + "\n");
        Open();
        EXPECT_EQ(!view->disabled[IDC_TRANSPARENCY], c.enabled) << c.depth << " bits, " << c.deep;
    }
}

TEST_F(ConfigDialogTest, DisplayChangeToADeeperModeEnablesTransparency) {
    SetScreenCapsProvider([] { return ScreenCaps{8, RC_DIBTODEV}; });
    WriteProfile("[Cube]\nNumber=1\n");
    CubeConfigDialog& d = Open();
    EXPECT_TRUE(view->disabled[IDC_TRANSPARENCY]);
    // The screen provider still answers 8 bits from here on, so the 24 found in the settings
    // afterwards has to come from the view.
    view->depth = 24;
    EXPECT_EQ(d.OnDisplayChange(), 1);
    EXPECT_FALSE(view->disabled[IDC_TRANSPARENCY]);
    EXPECT_EQ(d.settings.screenDepth, 24);
    EXPECT_EQ(view->previewDisplayChanges, 1);
}

// The bounds are strict: 80.0001 reaches the first row, while exactly 80 falls to the next. A NaN
// compares false with every bound, so it ends in the last row together with 0 and negative rates.
TEST(SpeedTable, RowsChosenByStrictBounds) {
    struct Case {
        double rate;
        int cubes, boxes;
        double size;
    } cases[] = {
        {80.0001, 3, 18, 2.0}, {80, 3, 12, 2.0},          {60, 3, 8, 1.75},  {30.5, 2, 6, 2.0},
        {25.5, 2, 4, 2.0},     {21, 2, 6, 1.75},          {16.5, 2, 4, 1.5}, {14.5, 2, 4, 1.25},
        {13, 1, 4, 1.5},       {9, 1, 4, 1.25},           {8, 1, 4, 1.0},    {0, 1, 4, 1.0},
        {-5, 1, 4, 1.0},       {std::nan(""), 1, 4, 1.0},
    };
    for (const Case& c : cases) {
        const SpeedOptions o = ChooseSpeedOptions(c.rate);
        EXPECT_EQ(o.cubeNumber, c.cubes) << c.rate;
        EXPECT_EQ(o.boxNumber, c.boxes) << c.rate;
        EXPECT_EQ(o.cubeSize, c.size) << c.rate;
    }
    // 50 fps measured on 1024 x 768 is 19.53 at full screen.
    EXPECT_NEAR(FullScreenRate(50, 1024, 768), 19.53, 0.01);
    // The rate is scaled by area, 640 x 480 over 1024 x 768, which is 0.390625: 50 becomes 19.53.
    // That is the same row as 16.5 in the table above, hence size 1.5; the unscaled 50 would have
    // given a heavier scene.
    EXPECT_EQ(ChooseSpeedOptions(FullScreenRate(50, 1024, 768)).cubeSize, 1.5);
}

TEST(SpeedReport, DepthNamesAndRounding) {
    EXPECT_EQ(FormatSpeedReport(16, RoundRate(36.6)), "PavoSpeed benchmark for\n16 bit (High Colour) is 37");
    EXPECT_EQ(FormatSpeedReport(24, 37), "PavoSpeed benchmark for\n24 bit (True Colour) is 37");
    // A depth without a name leaves the brackets empty; the report is still made.
    EXPECT_EQ(FormatSpeedReport(1, 5), "PavoSpeed benchmark for\n1 bit () is 5");
    EXPECT_EQ(DepthName(4), "16 colours");
    EXPECT_EQ(DepthName(8), "256 colours");
    EXPECT_EQ(DepthName(15), "High Colour");
    EXPECT_EQ(DepthName(32), "True Colour");
    EXPECT_EQ(RoundRate(2.5), 3);
    // A rate beyond the range is held at the largest int32_t, because converting such a double
    // directly is undefined.
    EXPECT_EQ(RoundRate(1e300), INT32_MAX);
    // Frames are unsigned, the time signed, as the message carries them.
    EXPECT_DOUBLE_EQ(FramesPerSecond(0xFFFFFFFFu, 1000), 4294967295.0);
    // A negative time gives a negative rate, which the speed table sends to its last row.
    EXPECT_LT(FramesPerSecond(10, -1000), 0.0);
}

TEST_F(ConfigDialogTest, ApplySpeedSetsTheTableRowAndResetsTheRest) {
    WriteProfile("[Cube]\nNumber=5\nSpeed=3\n[Box]\nSize=2\n[General]\nTransparency=1\n");
    CubeConfigDialog& d = Open();
    // Unparsed text in another field must not leak in while the new values
    // go to the controls.
    view->texts[IDC_CUBE_SIZE] = "5";
    d.applyBenchmark = 1;
    // 500 frames in 10000 ms are 50 fps, scaled to 19.53 for the full screen, which selects 2
    // cubes of size 1.5 and 4 boxes.
    d.OnSpeedResult(500, 10000); // 50 fps on 1024 x 768
    EXPECT_EQ(d.settings.cubeNumber, 2);
    EXPECT_EQ(d.settings.cubeSize, 1.5);
    EXPECT_EQ(d.settings.boxNumber, 4);
    // The speed table has no column for these three. They do not keep the profile's 3, 2 and 1 but
    // go to fixed values, so the result does not depend on earlier settings.
    EXPECT_EQ(d.settings.cubeSpeed, 1.0);
    EXPECT_EQ(d.settings.boxSize, 0.3);
    EXPECT_EQ(d.settings.transparency, 0);
    // The request to apply holds for one result only. If it stayed set, a later plain benchmark
    // would overwrite the user's settings.
    EXPECT_EQ(d.applyBenchmark, 0);
    EXPECT_EQ(view->texts[IDC_CUBE_SIZE], "1.5");
    EXPECT_EQ(view->texts[IDC_CUBE_NUMBER], "2");
    EXPECT_EQ(Cubes(), 2);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadProfile().find("Number=2"), std::string::npos); // not saved unless asked
}

TEST_F(ConfigDialogTest, SpeedResultIsReportedWithTheDepthName) {
    SetScreenCapsProvider([] { return ScreenCaps{16, RC_DIBTODEV}; });
    WriteProfile("[Cube]\nNumber=2\n");
    CubeConfigDialog& d = Open();
    d.benchmarkRunning = 1;
    EXPECT_EQ(d.OnSpeedResult(366, 10000), 1);
    EXPECT_EQ(d.benchmarkRunning, 0);
    // The box gives the measured rate, not the one scaled to the full screen: 366 frames in 10000
    // ms are 36.6, shown as 37.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"PavoSpeed benchmark for\n16 bit (High Colour) is 37"});
    // No time: no rate, nothing shown or applied.
    d.applyBenchmark = 1;
    d.OnSpeedResult(0, 0);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(d.settings.cubeNumber, 2);
    // A result without a time changes no setting, yet it still uses up the request to apply, so
    // the request cannot carry over to the next measurement.
    EXPECT_EQ(d.applyBenchmark, 0);
}

TEST_F(ConfigDialogTest, FirstShowingMeasuresAppliesAndSaves) {
    WriteProfile("[Box]\nNumber=9\n"); // never configured: no cube count
    CubeConfigDialog& d = Open();
    // A missing cube count alone marks the dialog as never configured, although the profile does
    // exist and has a box count. Showing it only asks the view for a click on the reset button;
    // the fake view counts that click, and the test delivers it below.
    d.OnShowWindow(true);
    EXPECT_EQ(d.saveAfterBenchmark, 1);
    EXPECT_EQ(view->resetClicks, 1);

    d.OnReset(); // the posted click
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{
                  "Pavo Cube will now test the speed of your machine\nand set the options accordingly"});
    EXPECT_EQ(host.benchmarks, 1);
    EXPECT_EQ(d.benchmarkRunning, 1);
    EXPECT_EQ(d.applyBenchmark, 1);
    EXPECT_EQ(Cubes(), 2); // the test scene, in the preview too

    // The click returns 1 as usual, but the host is not asked for a run, which would compete with
    // the measurement.
    EXPECT_EQ(d.OnPreviewClick(), 1); // no test run while measuring
    EXPECT_TRUE(host.tolerances.empty());

    d.OnSpeedResult(1000, 5000); // 200 fps at 640 x 480: 78 on 1024 x 768
    // 1000 frames in 5000 ms are 200 fps, times 0.390625 is 78.125. That is just under the bound
    // of 80, so the second row applies: 3 cubes and 12 boxes, the two numbers looked for in the
    // saved profile.
    EXPECT_EQ(d.settings.cubeNumber, 3);
    EXPECT_EQ(d.saveAfterBenchmark, 0);
    const std::string saved = ReadProfile();
    EXPECT_NE(saved.find("Number=3"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Number=12"), std::string::npos) << saved;
    // Still only the announcement: a result that is applied does not also bring up the speed
    // report.
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ConfigDialogTest, ShowingAConfiguredDialogStartsNothing) {
    WriteProfile("[Cube]\nNumber=2\n");
    CubeConfigDialog& d = Open();
    d.OnShowWindow(true);
    d.OnShowWindow(false);
    // Number=2 is enough to count as configured, so neither showing nor hiding the dialog starts a
    // measurement.
    EXPECT_EQ(view->resetClicks, 0);
    EXPECT_FALSE(view->ownerEnabled.has_value()); // constructed without owner
}

TEST_F(ConfigDialogTest, FailedBenchmarkStartLeavesNothingRunning) {
    WriteProfile("[Cube]\nNumber=4\n");
    host.benchmarkSucceeds = false;
    CubeConfigDialog& d = Open();
    d.OnReset();
    EXPECT_EQ(d.benchmarkRunning, 0);
    EXPECT_EQ(d.applyBenchmark, 0);
    // The benchmark's own scene has 2 cubes, so 4 proves that the preview is not left on it when
    // the start fails.
    EXPECT_EQ(Cubes(), 4); // back to the settings' scene
    d.OnBenchmark();
    EXPECT_EQ(d.benchmarkRunning, 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConfigDialogTest, PreviewClickStartsATestRunOwnedByTheDialog) {
    WriteProfile("[Cube]\nNumber=2\n");
    CubeConfigDialog& d = Open();
    // With no measurement running, the click does reach the host, and the token of the run ends up
    // with the view. During a benchmark the same call returns 1 but starts nothing.
    EXPECT_EQ(d.OnPreviewClick(), 1);
    EXPECT_EQ(host.tolerances, std::vector<int>{64});
    EXPECT_EQ(view->adopted, Token(0x5a));
}

TEST_F(ConfigDialogTest, OkSavesAndCancelDoesNot) {
    WriteProfile("[Cube]\nNumber=2\nFixedFace=0\n");
    CubeConfigDialog& d = Open();
    view->Type(IDC_CUBE_NUMBER, "5");
    d.OnCancel();
    // The fake view counts the destruction without ending the dialog object, so the same object
    // can take OK below. The 5 typed before Cancel is still in its settings, and that is what OK
    // then writes.
    EXPECT_EQ(view->destroyed, 1);
    EXPECT_EQ(ReadProfile().find("Number=5"), std::string::npos);

    // A path confirmed with Enter never lost the focus; OK still keeps it.
    view->texts[IDC_IMAGE_PATH] = "/typed/face.bmp";
    Boxes().clear();
    d.OnOK();
    EXPECT_EQ(view->destroyed, 2);
    const std::string saved = ReadProfile();
    EXPECT_NE(saved.find("Number=5"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Image1=/typed/face.bmp"), std::string::npos) << saved;
    EXPECT_NE(saved.find("FixedFace=0"), std::string::npos) << saved;
}

// Waits (at most 10 s) for the folder line to read text.
bool FolderCountReads(CubeConfigDialog& d, FakeView& view, const std::string& text) {
    // The count is not ready when the folder is set, so each round sleeps and then has the dialog
    // refresh the line. The loop also ends when the rounds run out, which is why the text is
    // compared once more afterwards.
    for (int i = 0; i < 1000 && view.texts[IDC_FOLDER_COUNT] != text; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.UpdateFolderCount();
    }
    return view.texts[IDC_FOLDER_COUNT] == text;
}

TEST_F(ConfigDialogTest, FolderSmoothFitAndVideoAreSetInTheDialogAndOkWritesThem) {
    const std::filesystem::path photos = dir / "photos", more = dir / "more";
    std::filesystem::create_directories(photos / "sub");
    std::filesystem::create_directories(more);
    // Three files go in but two pictures are expected: subfolders are searched, the ending matches
    // in either case, and the broken file drops out once it has been tried.
    WriteFolderBitmap(photos / "a.bmp", 10);
    WriteFolderBitmap(photos / "sub" / "b.BMP", 20);
    std::ofstream(photos / "broken.bmp") << "not a bitmap";
    WriteProfile("[Cube]\nNumber=2\n");
    CubeConfigDialog& d = Open();
    EXPECT_EQ(view->texts[IDC_FOLDER], "");
    EXPECT_EQ(view->texts[IDC_FOLDER_COUNT], "");
    EXPECT_TRUE(view->checks[IDC_SMOOTH]); // the defaults
    EXPECT_FALSE(view->checks[IDC_FIT]);
    EXPECT_FALSE(view->checks[IDC_ALLOW_VIDEO]);

    view->folderChoice = photos.string();
    d.OnFolderBrowse();
    EXPECT_EQ(view->folderStarts, std::vector<std::string>{""});
    EXPECT_EQ(d.settings.folder, photos.string());
    EXPECT_EQ(view->texts[IDC_FOLDER], photos.string());
    ASSERT_TRUE(animation->pictureFolder); // the preview shows the folder at once
    // Two bitmaps once the broken one has been tried.
    EXPECT_TRUE(FolderCountReads(d, *view, "The folder gave 2 pictures")) << view->texts[IDC_FOLDER_COUNT];

    // A folder typed into the field counts once the field is left.
    view->texts[IDC_FOLDER] = more.string();
    d.OnFolderKillFocus();
    EXPECT_EQ(d.settings.folder, more.string());
    EXPECT_TRUE(FolderCountReads(d, *view, "The folder has no pictures Pavo Cube reads"));
    view->texts[IDC_FOLDER] = (dir / "nowhere").string();
    d.OnFolderKillFocus();
    // A folder that cannot be read gets a different text from one that is merely empty, and its
    // path is kept as the setting all the same.
    EXPECT_TRUE(FolderCountReads(d, *view, "The folder cannot be read"));
    view->folderChoice.reset();
    d.OnFolderBrowse(); // cancelled: it starts where the field points, and nothing changes
    EXPECT_EQ(view->folderStarts.back(), (dir / "nowhere").string());
    EXPECT_EQ(d.settings.folder, (dir / "nowhere").string());

    view->Click(IDC_SMOOTH);
    view->Click(IDC_FIT);
    view->Click(IDC_ALLOW_VIDEO);
    EXPECT_EQ(d.settings.smooth, 0);
    EXPECT_EQ(d.settings.fit, 1);
    EXPECT_EQ(d.settings.allowVideo, 1);
    // Confirmed with Enter, never left: OK still takes the folder typed.
    view->texts[IDC_FOLDER] = photos.string();
    d.OnOK();
    EXPECT_EQ(view->destroyed, 1);
    const std::string saved = ReadProfile();
    // The literals are wrapped in std::string because the loop needs one element type for the
    // whole list.
    for (const std::string& line : {"Folder=" + photos.string() + "\n", std::string("Fit=1\n"),
                                    std::string("Smooth=0\n"), std::string("584912=1\n")})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

TEST_F(ConfigDialogTest, CancelLeavesTheProfileByteForByte) {
    // The text holds a comment, spaces around the equals sign, a space at the end of a value and
    // an extra key. Writing the file out again from the settings would be likely to disturb one of
    // these, so the exact comparison shows that Cancel writes nothing.
    const std::string before = "; mine\n[Cube]\nNumber=2\nFolder = /old/photos \n[General]\nSmooth=1\nX=y\n";
    WriteProfile(before);
    CubeConfigDialog& d = Open();
    // Reading drops the spaces around the value, but the file itself must keep them.
    EXPECT_EQ(view->texts[IDC_FOLDER], "/old/photos");
    view->folderChoice = dir.string();
    d.OnFolderBrowse();
    view->Click(IDC_SMOOTH);
    view->Click(IDC_FIT);
    view->Click(IDC_ALLOW_VIDEO);
    view->Type(IDC_CUBE_NUMBER, "7");
    d.OnCancel();
    EXPECT_EQ(view->destroyed, 1);
    EXPECT_EQ(ReadProfile(), before);
}

TEST_F(ConfigDialogTest, OkThatCannotSaveKeepsTheDialogOpen) {
    WriteProfile("[Cube]\nNumber=2\n");
    CubeConfigDialog& d = Open();
    // A plain file stands where the profile's folder would have to be, so the save fails whatever
    // rights the user running the test has.
    std::ofstream(dir / "file") << "in the way";
    SetProfilePath((dir / "file" / "pavocube.INI").string()); // a file where its folder should be
    d.OnOK();
    // The dialog closes only after a successful save. Closing first would lose the edits together
    // with the chance to try again.
    EXPECT_EQ(view->destroyed, 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("could not be saved"), std::string::npos);
}

TEST_F(ConfigDialogTest, DestructionDropsPreviewAndImagesAndTheScenesBorrowedOnes) {
    const std::string good = (dir / "good.bmp").string();
    WriteBitmap(good);
    WriteProfile("[Cube]\nNumber=1\nImage3=" + good + "\n");
    CubeConfigDialog& d = Open();
    ASSERT_NE(d.settings.faceImage[2], nullptr);
    d.OnDestroy();
    EXPECT_FALSE(view->preview);
    EXPECT_EQ(d.settings.faceImage[2], nullptr);
    EXPECT_EQ(ImageList, nullptr);
    // The scene outlives the dialog's images, and its faces hold borrowed pointers without
    // references of their own. They have to be null after the destruction, or the next drawing
    // would use freed images.
    auto* cube = dynamic_cast<ImageCube*>(animation->objects.head);
    ASSERT_NE(cube, nullptr);
    for (const ImageCube::Face& f : cube->faces)
        EXPECT_EQ(f.image, nullptr);
}

TEST(DialogUnits, ConvertEdgesWithTheFontsMetrics) {
    // A font 6 x 13 pixels: x * 6 / 4, y * 13 / 8, each edge rounded.
    const PixelRect ok = DialogUnitsToPixels(190, 4, 50, 14, 6, 13);
    EXPECT_EQ(ok.x, 285);
    EXPECT_EQ(ok.y, 7); // 6.5 rounds up
    // Sizes come from the converted edges: the right edge is 240 * 6 / 4 = 360, less 285 leaves
    // 75.
    EXPECT_EQ(ok.width, 75);
    // Bottom 29 less top 7 gives 22. Converting the height by itself, 14 * 13 / 8 = 22.75, would
    // round to 23 and could leave neighbouring controls a pixel apart.
    EXPECT_EQ(ok.height, 22); // bottom 29.25 -> 29
    const PixelRect dialog = DialogUnitsToPixels(0, 0, 244, 189, 6, 13);
    EXPECT_EQ(dialog.width, 366);
    EXPECT_EQ(dialog.height, 307);
}

TEST(DialogTemplate, FaceButtonsAndIdsAreUnique) {
    EXPECT_EQ(FaceOfButton(IDC_FACE1), 1);
    EXPECT_EQ(FaceOfButton(IDC_FACE2), 2);
    EXPECT_EQ(FaceOfButton(IDC_FACE6), 6);
    // 0 stands for a button that is no face button, which is free because faces count from 1.
    EXPECT_EQ(FaceOfButton(IDC_OK), 0);
    std::map<int32_t, int> seen;
    // A new map entry starts at 0, so the first sight of an id makes it 1, and a repeated id fails
    // with 2.
    for (const ControlTemplate& c : kConfigDialogTemplate.controls)
        EXPECT_EQ(++seen[c.id], 1) << c.id;
    EXPECT_EQ(kConfigDialogTemplate.controls.size(), 44u);
}

// The autostart folder inside the test's own folder, for one test.
struct ConfigHome {
    explicit ConfigHome(const std::filesystem::path& dir) { setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
    ~ConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
};

TEST_F(ConfigDialogTest, IdleTimeAndSessionStartAreWrittenByOkOnly) {
    // This must come before AutostartEntryPath is called, because the path depends on the
    // variable. The destructor unsets it even when an ASSERT leaves the test early.
    ConfigHome home(dir);
    const std::string entry = AutostartEntryPath();
    WriteProfile("[Cube]\nNumber=2\n[Idle]\nAfter=90\n");
    CubeConfigDialog& d = Open();
    EXPECT_EQ(view->texts[IDC_IDLE_AFTER], "2"); // 90 s, rounded
    EXPECT_FALSE(view->checks[IDC_IDLE_AUTOSTART]);
    // Cancel: neither the profile nor the session's start.
    view->Type(IDC_IDLE_AFTER, "15");
    view->Click(IDC_IDLE_AUTOSTART);
    d.OnCancel();
    EXPECT_EQ(ReadProfile(), "[Cube]\nNumber=2\n[Idle]\nAfter=90\n");
    EXPECT_FALSE(std::filesystem::exists(entry));
    // OK: both.
    d.OnOK();
    // The 15 minutes typed before Cancel are still in the field, and OK stores them in seconds: 15
    // * 60 = 900.
    EXPECT_NE(ReadProfile().find("After=900\n"), std::string::npos) << ReadProfile();
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(AutostartEntryEnabled());
}

TEST_F(ConfigDialogTest, IdleTimeUntouchedStaysAsStoredAndUntickingRemovesTheEntry) {
    ConfigHome home(dir);
    std::string error;
    ASSERT_TRUE(WriteAutostartEntry("/opt/pavo cube/pavocube", error)) << error;
    WriteProfile("[Cube]\nNumber=2\n[Idle]\nAfter=90\n");
    CubeConfigDialog& d = Open();
    EXPECT_TRUE(view->checks[IDC_IDLE_AUTOSTART]);
    view->Type(IDC_CUBE_NUMBER, "3");
    view->Click(IDC_IDLE_AUTOSTART);
    d.OnOK();
    // The field shows 90 s as 2 minutes. Writing that back would turn it into 120, so the stored
    // value is left alone unless the field was edited.
    EXPECT_NE(ReadProfile().find("After=90\n"), std::string::npos) << ReadProfile();
    EXPECT_FALSE(std::filesystem::exists(AutostartEntryPath()));
    // Garbage minutes give the least, one minute.
    CubeConfigDialog& again = Open();
    view->Type(IDC_IDLE_AFTER, "soon");
    again.OnOK();
    // A text that is not a number is raised to the minimum of one minute, stored as 60 seconds.
    EXPECT_NE(ReadProfile().find("After=60\n"), std::string::npos) << ReadProfile();
}
