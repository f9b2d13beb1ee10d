// Video faces end to end: the profile's switch, the plugin found beside the
// executable, a face slot naming a clip, and the frame due on the clock
// compared with the frame ffmpeg decodes for it.
#include "images/dib.h"
#include "images/videoimage.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "tests/video/videofiles.h"

#include <gtest/gtest.h>

using namespace videotest;

namespace {

constexpr int kWidth = 64, kHeight = 48, kRate = 15, kFrames = 30;

class VideoFaceTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg command";
        clip = dir.file("clip.mp4");
        ASSERT_TRUE(
            MakeClip(clip, kWidth, kHeight, kRate, 2.0, "-c:v libx264 -preset veryfast -pix_fmt yuv420p"));
        SetDefaultDib(LoadDibResource(IDB_LOGO));
        SetProfilePath(dir.file("pavocube.INI"));
        ASSERT_TRUE(WriteProfileString("Cube", "Image1", clip));
        ASSERT_TRUE(WriteProfileInt("General", "584912", GetParam()));
        // As start-up does it.
        LoadVideoSupport(GetProfileInt("General", "584912", 0));
        LoadSettings(settings);
    }
    void TearDown() override {
        DeleteAllImages();
        WaitForVideoFrames();
        UnloadVideoSupport();
    }
    TempDir dir;
    std::string clip;
    CubeSettings settings;
};

TEST_P(VideoFaceTest, SwitchDecidesWhetherTheFacePlays) {
    if (GetParam() == 0) {
        EXPECT_EQ(IsVideoAvailable(), 0);
        EXPECT_EQ(settings.faceImage[0], nullptr);
        EXPECT_EQ(settings.failedImages, 1);
        EXPECT_EQ(GetImageDib(settings.faceImage[0]), GetDefaultDib());
        return;
    }
    ASSERT_EQ(IsVideoAvailable(), 1) << "libpavovideo.so is not beside the test program";
    FaceImage* face = settings.faceImage[0];
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(settings.failedImages, 0);
    const auto reference = FfmpegFrames(clip, "bgra", kWidth, kHeight);
    ASSERT_EQ(reference.size(), size_t(kFrames));
    SetTimeAll(5000); // the first tick of the run (or a later one: the frame follows the shared clock)
    const uint32_t start = VideoStartTime();
    // At 1000 ms frame 15; at 2100 ms 31.5 frames, looped to frame 1.
    for (auto [ms, frame] : {std::pair{1000u, 15}, {2100u, 1}, {1000u + 999u, 29}, {0u, 0}}) {
        SetTimeAll(start + ms);
        WaitForVideoFrames(); // the frame due, not the last one ready in time
        const BITMAPINFOHEADER* dib = GetImageDib(face);
        ASSERT_NE(dib, GetDefaultDib()) << ms << " ms";
        EXPECT_TRUE(TopDownPixels(dib) == reference[frame]) << ms << " ms should show frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(VideoSwitch, VideoFaceTest, ::testing::Values(0, 1));

} // namespace
