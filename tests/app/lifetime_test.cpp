// The program's end with face images open: the settings give their
// references back before the images go (the sanitizer build catches the
// other order as a use after free).
#include "app/lifetime.h"
#include "app/modes.h"
#include "base/redrawlist.h"
#include "images/faceimage.h"
#include "settings/profile.h"
#include "surface/renderglobals.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

struct Window : RedrawTarget {
    void RedrawNow() override {}
};

} // namespace

TEST(ReleaseProgram, WithFaceImagesOpenAndShared) {
    char dir[] = "/tmp/pavo-exit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string profile = std::string(dir) + "/pavocube.INI";
    const std::string picture = PAVO_TEST_BITMAP;
    std::ofstream(profile) << "[Cube]\nNumber=2\nImage1=" << picture << "\nImage4=" << picture << "\n";
    SetProfilePath(profile);

    ASSERT_EQ(InitRenderGlobals(), 1);
    RunningMode* mode = new RunningMode;
    mode->profile.Load();
    ASSERT_EQ(mode->animation.BuildScene(), 1);
    FaceImage* shared = mode->profile.settings.faceImage[0];
    ASSERT_NE(shared, nullptr) << "the test picture did not open: " << picture;
    EXPECT_EQ(mode->profile.settings.faceImage[3], shared);
    // Someone else holds the picture too (the benchmark, a preview).
    FaceImage* extra = FindImage(picture);
    ASSERT_EQ(extra, shared);
    Window window;
    AddRedrawWindow(&window, 15);

    ReleaseProgram(mode);
    EXPECT_EQ(mode, nullptr);
    EXPECT_EQ(ImageList, nullptr);
    EXPECT_EQ(RedrawList, nullptr);
    EXPECT_EQ(BrightnessTable, nullptr);

    // A start-up that failed early leaves less behind; the end copes.
    ReleaseProgram(mode);

    SetProfilePath({});
    unlink(profile.c_str());
    rmdir(dir);
}
