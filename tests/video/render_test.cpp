// pavocube-render plays video faces: FrameClock (15 ms a frame) picks the
// video frame. The clip is red for its first second and blue for its second,
// so frame 10 (150 ms) must show red faces and frame 80 (1200 ms) blue ones;
// with the profile switch at 0 the faces show the logo instead.
#include "render/dibtypes.h"
#include "tests/video/videofiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace videotest;

namespace {

struct Colours {
    int red = 0, blue = 0; // lit pixels of the one channel alone
};

// Counts the strongly red and strongly blue pixels of a 32-bit .bmp frame.
Colours Count(const std::string& file) {
    Colours c;
    const std::string bytes = ReadFile(file);
    if (bytes.size() < 54) return c;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes.data() + 14, sizeof h);
    uint32_t offset;
    std::memcpy(&offset, bytes.data() + 10, 4);
    EXPECT_EQ(h.biBitCount, 32);
    const size_t pixels = size_t(h.biWidth) * std::abs(h.biHeight);
    if (h.biBitCount != 32 || offset + pixels * 4 > bytes.size()) return c;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const int b = p[0], g = p[1], r = p[2];
        if (r > 60 && g < 25 && b < 25) ++c.red;
        if (b > 60 && g < 25 && r < 25) ++c.blue;
    }
    return c;
}

TEST(VideoRenderTest, FrameClockDrivesVideoFaces) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg command";
    TempDir dir;
    const std::string clip = dir.file("redblue.mp4");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=red:size=64x64:rate=15:duration=1 -f lavfi -i "
                       "color=c=blue:size=64x64:rate=15:duration=1 -filter_complex '[0][1]concat=n=2:v=1' "
                       "-c:v libx264 -pix_fmt yuv420p '" +
                       clip + "'"));
    Colours at[2][2]; // [switch][frame 10, frame 80]
    for (int videoSwitch : {0, 1}) {
        const std::string ini = dir.file(std::to_string(videoSwitch) + "-profile.ini");
        const std::string out = dir.file("out" + std::to_string(videoSwitch));
        std::ofstream profile(ini);
        profile << "[Cube]\nNumber=2\n";
        for (int face = 1; face <= 6; ++face)
            profile << "Image" << face << "=" << clip << "\n";
        profile << "[Box]\nNumber=0\n[General]\n584912=" << videoSwitch << "\n";
        profile.close();
        const std::string command = std::string("mkdir -p '") + out + "' && '" + PAVO_RENDER_TOOL +
                                    "' --ini '" + ini + "' --out '" + out +
                                    "' --size 160x120 --frames 81 >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        at[videoSwitch][0] = Count(out + "/frame_0010.bmp");
        at[videoSwitch][1] = Count(out + "/frame_0080.bmp");
    }
    EXPECT_GT(at[1][0].red, 200);
    EXPECT_EQ(at[1][0].blue, 0);
    EXPECT_GT(at[1][1].blue, 200);
    EXPECT_EQ(at[1][1].red, 0);
    for (const Colours& logo : at[0]) {
        EXPECT_LT(logo.red, 20);
        EXPECT_LT(logo.blue, 20);
    }
}

} // namespace

namespace {

// A picture folder holding only a video: with the switch on its faces play it
// (blue at 1.2 s), with the switch off the folder offers nothing.
TEST(VideoRenderTest, VideosInAPictureFolderPlayOnlyWithTheSwitch) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg command";
    TempDir dir;
    const std::string folder = dir.file("clips");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=red:size=64x64:rate=15:duration=1 -f lavfi -i "
                       "color=c=blue:size=64x64:rate=15:duration=1 -filter_complex '[0][1]concat=n=2:v=1' "
                       "-c:v libx264 -pix_fmt yuv420p '" +
                       folder + "/redblue.mkv'"));
    for (int videoSwitch : {0, 1}) {
        SCOPED_TRACE(videoSwitch);
        const std::string ini = dir.file("folder-profile.ini"), out = dir.file("folder-out"),
                          log = dir.file("folder-log");
        std::ofstream(ini) << "[Cube]\nNumber=2\nFolder=" << folder
                           << "\n[Box]\nNumber=0\n[General]\n584912=" << videoSwitch << "\n";
        const std::string command = std::string("mkdir -p '") + out + "' && '" + PAVO_RENDER_TOOL +
                                    "' --ini '" + ini + "' --out '" + out +
                                    "' --size 160x120 --frames 81 >/dev/null 2>'" + log + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string said = ReadFile(log);
        const Colours late = Count(out + "/frame_0080.bmp");
        if (videoSwitch) {
            EXPECT_NE(said.find("picture folder: 1 files, 1 opened"), std::string::npos) << said;
            EXPECT_GT(late.blue, 200);
        } else {
            EXPECT_NE(said.find("picture folder: 0 files, 0 opened"), std::string::npos) << said;
            EXPECT_LT(late.blue, 20);
        }
    }
}

} // namespace
