// A photo show as the headless renderer draws it from a picture folder: only
// the folder's photos on the faces, and the picture time deciding how many
// of them come round. Plain C++ (BMP pictures need no decoder).
#include "scene/scenerandom.h"
#include "surface/memoryregion.h"
#include "tools/renderjob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A 24-bit picture of one colour, with a file header.
void WriteBmp(const fs::path& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + size_t(stride) * height);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &file[54 + size_t(y) * stride + 3 * x];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

class PhotoShow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Other builds run this test at the same time.
        std::string name = "pavo_photo_show_";
        name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
        name += '.';
        name += std::to_string(getpid());
        dir = fs::temp_directory_path() / name;
        fs::remove_all(dir);
        fs::create_directories(dir / "photos");
        SceneRandomState = 1;
    }
    void TearDown() override { fs::remove_all(dir); }

    RenderOptions Options(const std::string& profile, int frames, int width, int height) {
        const std::string ini = (dir / "profile.ini").string();
        std::ofstream(ini) << "[Cube]\nFolder=" << (dir / "photos").string() << "\n" << profile;
        RenderOptions options;
        options.ini = ini;
        options.frames = frames;
        options.width = width;
        options.height = height;
        std::string error;
        EXPECT_TRUE(PrepareRenderer(options, error)) << error;
        return options;
    }

    fs::path dir;
};

// Grey photos, no boxes: every pixel of every frame after the first picture
// reached a face is grey, so the logo's colours never come back.
TEST_F(PhotoShow, OnlyTheFoldersPicturesAfterTheFirst) {
    for (int i = 0; i < 24; ++i) {
        const auto v = uint8_t(40 + 8 * i);
        WriteBmp(dir / "photos" / (std::to_string(i) + "grey.bmp"), i % 2 ? 192 : 144, 144, v, v, v);
    }
    RenderOptions options = Options("Number=3\nSize=2\n[Box]\nNumber=0\n", 3000, 640, 480);
    bool pictureSeen = false;
    int colouredFrames = 0, firstColoured = -1;
    const RenderResult r = RunFrames(options, nullptr, [&](int frame, const MemoryRegion& s, std::string&) {
        const auto* row = static_cast<const uint8_t*>(s.bits);
        bool lit = false, coloured = false;
        for (int y = 0; y < s.GetRect()->bottom; ++y, row += s.Stride())
            for (int x = 0; x < s.GetRect()->right; ++x) {
                const uint8_t* p = row + 4 * x;
                lit |= p[0] != 0;
                coloured |= p[0] != p[1] || p[1] != p[2];
            }
        if (pictureSeen && coloured) {
            ++colouredFrames;
            if (firstColoured < 0) firstColoured = frame;
        }
        pictureSeen |= lit && !coloured;
        return true;
    });
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(pictureSeen);
    EXPECT_EQ(colouredFrames, 0) << "the first at frame " << firstColoured;
    EXPECT_GE(r.folderShown, 18); // every face has had a photo
}

// A picture time of 3 s brings at least twice as many photos of a folder of
// 60 onto the faces over 6000 frames (90 s) as the default 10 s (counting a
// photo each time it comes round: with 10 s most of the 60 are shown once).
TEST_F(PhotoShow, AShortPictureTimeShowsMorePictures) {
    for (int i = 0; i < 60; ++i)
        WriteBmp(dir / "photos" / (std::to_string(i) + ".bmp"), 128, 96, uint8_t(4 * i), 90, 200);
    int shown[2] = {};
    const char* times[2] = {"", "PictureTime=3\n"};
    for (int k = 0; k < 2; ++k) {
        SceneRandomState = 1;
        std::string profile = times[k];
        profile += "Number=1\n[Box]\nNumber=0\n";
        const RenderResult r = RunFrames(Options(profile, 6000, 160, 120), nullptr, {});
        ASSERT_EQ(r.error, "");
        shown[k] = r.folderTaken;
    }
    EXPECT_GE(shown[1], 2 * shown[0]) << "10 s: " << shown[0] << ", 3 s: " << shown[1];
}

} // namespace
