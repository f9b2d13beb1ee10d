// Mip levels (the box-filtered halvings and the level a face takes) and the
// picture folder: scanning, shuffling, skipping what cannot be opened,
// different pictures for every face, and the bounded queue.
#include "images/dib.h"
#include "images/faceimage.h"
#include "images/miplevels.h"
#include "images/picturedecoder.h"
#include "images/picturefolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FreeDibs {
    void operator()(BITMAPINFOHEADER* dib) const { FreeDib(dib); }
};
using DibPtr = std::unique_ptr<BITMAPINFOHEADER, FreeDibs>;

// A packed DIB of any depth: header, colour table, rows as given.
DibPtr MakeDib(int32_t width, int32_t height, uint16_t bits, const std::vector<RGBQUAD>& table,
               const std::vector<std::vector<uint8_t>>& rows) {
    const uint32_t stride = DibStride(width, bits);
    const size_t bytes = sizeof(BITMAPINFOHEADER) + table.size() * 4 + size_t(stride) * height;
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, bytes));
    dib->biSize = 40;
    dib->biWidth = width;
    dib->biHeight = height;
    dib->biPlanes = 1;
    dib->biBitCount = bits;
    dib->biClrUsed = uint32_t(table.size());
    dib->biSizeImage = stride * uint32_t(height);
    if (!table.empty()) std::memcpy(reinterpret_cast<uint8_t*>(dib) + 40, table.data(), table.size() * 4);
    for (int32_t y = 0; y < height; ++y)
        if (!rows[size_t(y)].empty())
            std::memcpy(DibBits(dib) + size_t(stride) * y, rows[size_t(y)].data(), rows[size_t(y)].size());
    return DibPtr(dib);
}

// Texel (x, row) of a 32-bit DIB as blue, green, red.
std::vector<int> Texel(const BITMAPINFOHEADER* dib, int x, int row) {
    const uint8_t* p = DibBits(dib) + size_t(DibStride(dib->biWidth, 32)) * row + 4 * x;
    return {p[0], p[1], p[2]};
}

TEST(MipLevels, HalvingAveragesEachTwoByTwoWhateverTheDepth) {
    const std::vector<RGBQUAD> blackWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    struct Case {
        const char* name;
        DibPtr dib;
        std::vector<int> first; // texel (0, 0) of the halving
    };
    Case cases[] = {
        // 1 bit, a one-texel checkerboard: even grey.
        {"1 bit", MakeDib(2, 2, 1, blackWhite, {{0x40}, {0x80}}), {128, 128, 128}},
        // 8 bits through the table, an index past its end reading black.
        {"8 bit", MakeDib(2, 2, 8, blackWhite, {{0, 1}, {1, 7}}), {128, 128, 128}},
        // x-5-5-5: pure blue (0x001F) and black.
        {"16 bit", MakeDib(2, 2, 16, {}, {{0x1F, 0, 0x1F, 0}, {0, 0, 0, 0}}), {128, 0, 0}},
        {"24 bit", MakeDib(2, 2, 24, {}, {{10, 20, 30, 30, 40, 50}, {50, 60, 70, 70, 80, 90}}), {40, 50, 60}},
        {"32 bit",
         MakeDib(2, 2, 32, {}, {{1, 2, 3, 99, 3, 4, 5, 99}, {5, 6, 7, 99, 7, 8, 9, 99}}),
         {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibPtr half(HalveDib(c.dib.get()));
        ASSERT_TRUE(half);
        EXPECT_EQ(half->biWidth, 1);
        EXPECT_EQ(half->biHeight, 1);
        EXPECT_EQ(half->biBitCount, 32);
        EXPECT_EQ(Texel(half.get(), 0, 0), c.first);
        EXPECT_EQ(DibBits(half.get())[3], 0); // the fourth byte is no alpha
    }
    // Odd sides round up; the last column and row count twice.
    DibPtr odd = MakeDib(3, 1, 24, {}, {{0, 0, 0, 100, 100, 100, 200, 200, 200}});
    DibPtr half(HalveDib(odd.get()));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->biWidth, 2);
    EXPECT_EQ(half->biHeight, 1);
    EXPECT_EQ(Texel(half.get(), 0, 0), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(Texel(half.get(), 1, 0), (std::vector<int>{200, 200, 200}));
    // Nothing to halve: top-down rows, no texels, an unknown depth.
    DibPtr topDown = MakeDib(2, 2, 32, {}, {{}, {}});
    topDown->biHeight = -2;
    EXPECT_FALSE(HalveDib(topDown.get()));
    topDown->biHeight = 2;
    topDown->biBitCount = 2;
    EXPECT_FALSE(HalveDib(topDown.get()));
    EXPECT_FALSE(HalveDib(nullptr));
}

TEST(MipLevels, EachLevelCoversTwiceTheTexelsOfTheOneBefore) {
    DibPtr base(NewRgb32Dib(16, 4));
    MipLevels levels;
    ASSERT_TRUE(levels.Build(base.get()));
    ASSERT_EQ(levels.Count(), 2); // 8 x 2, 4 x 1: a side has reached one texel
    const BITMAPINFOHEADER* one = levels.Pick(base.get(), 2.0);
    const BITMAPINFOHEADER* two = levels.Pick(base.get(), 4.0);
    EXPECT_EQ(one->biWidth, 8);
    EXPECT_EQ(two->biWidth, 4);
    struct Case {
        double texelsPerPixel;
        const BITMAPINFOHEADER* level;
    } cases[] = {{0.25, base.get()}, {1.0, base.get()}, {1.99, base.get()},
                 {2.0, one},         {3.99, one},       {4.0, two},
                 {1e30, two},        {1.0 / 0.0, two},  {0.0 / 0.0, base.get()}};
    for (const Case& c : cases)
        EXPECT_EQ(levels.Pick(base.get(), c.texelsPerPixel), c.level) << c.texelsPerPixel;
    EXPECT_EQ(levels.Bytes(), 2 * sizeof(BITMAPINFOHEADER) + 8 * 2 * 4 + 4 * 1 * 4);
    // An image without levels always draws itself.
    MipLevels none;
    EXPECT_EQ(none.Pick(base.get(), 100.0), base.get());
}

TEST(MipLevels, ShrinkingKeepsAPictureJustLargerThanAsked) {
    struct Case {
        int32_t width, height, maxSide, keptWidth, keptHeight;
    } cases[] = {
        {256, 128, 64, 64, 32}, // 64 is below twice 64: no further
        {100, 50, 64, 100, 50}, // already small enough
        {300, 700, 100, 75, 175},
        {5, 5, 0, 1, 1}, // a bound below one texel is one texel
    };
    for (const Case& c : cases) {
        DibPtr kept(ShrinkDib(NewRgb32Dib(c.width, c.height), c.maxSide));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->biWidth, c.keptWidth) << c.width << "x" << c.height;
        EXPECT_EQ(kept->biHeight, c.keptHeight) << c.width << "x" << c.height;
    }
    EXPECT_FALSE(ShrinkDib(nullptr, 10));
}

// The fake decoder reads "ok" files and records the bound it was given.
std::atomic<int> lastMaxSide{0};
BITMAPINFOHEADER* FakeDecoder(const char* fileName, int maxSide) {
    lastMaxSide = maxSide;
    std::ifstream in(fileName);
    std::string word;
    int width = 0, height = 0;
    in >> word >> width >> height;
    if (word != "ok") return nullptr;
    return NewRgb32Dib(width, height);
}

class PictureFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("pavo_folder_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub" / "deeper");
        SetPictureDecoder(&FakeDecoder, {"png", "jpg"});
    }
    void TearDown() override {
        SetPictureDecoder(nullptr);
        DeleteAllImages();
        fs::remove_all(dir);
    }
    void Write(const fs::path& relative, const std::string& text) { std::ofstream(dir / relative) << text; }
    // Picture i: p<i>.png, every third in a subfolder.
    static fs::path Picture(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "%sp%d.png", i % 3 == 2 ? "sub/" : "", i);
        return name;
    }
    void WritePictures(int count) {
        for (int i = 0; i < count; ++i)
            Write(Picture(i), "ok 8 6");
    }
    PictureFolderOptions Options(int ahead = 4, uint64_t seed = 1) {
        PictureFolderOptions o;
        o.folder = dir.string();
        o.ahead = ahead;
        o.seed = seed;
        return o;
    }
    // The file a folder picture was opened from.
    static std::string File(const FaceImage* image) { return fs::path(image->name.substr(1)).filename(); }
    // Takes count pictures, waiting for each.
    static std::vector<FaceImage*> TakeAll(PictureFolder& folder, int count) {
        std::vector<FaceImage*> taken;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(folder.WaitReady(10000));
            FaceImage* image = folder.Take();
            if (!image) break;
            taken.push_back(image);
        }
        return taken;
    }

    fs::path dir;
};

TEST_F(PictureFolderTest, FindsEveryPictureBelowTheFolderAndSkipsWhatCannotOpen) {
    WritePictures(9);
    Write("sub/deeper/bitmap.BMP", "not a bitmap");
    Write("broken.jpg", "junk");
    Write("notes.txt", "ok 8 6"); // no picture type: never opened
    {
        // A real bitmap, read by the program's own reader.
        DibPtr dib(NewRgb32Dib(4, 2));
        BITMAPFILEHEADER f{0x4D42, uint32_t(14 + 40 + dib->biSizeImage), 0, 0, 54};
        std::ofstream out(dir / "sub/deeper/real.bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&f), 14);
        out.write(reinterpret_cast<const char*>(dib.get()), 40 + dib->biSizeImage);
    }
    PictureFolder folder(Options(20));
    const std::vector<FaceImage*> taken = TakeAll(folder, 10);
    std::set<std::string> files;
    for (FaceImage* image : taken)
        files.insert(File(image));
    EXPECT_EQ(files.size(), 10u) << "every face a different picture";
    EXPECT_TRUE(files.count("real.bmp"));
    EXPECT_TRUE(files.count("p2.png")); // from the subfolder
    EXPECT_TRUE(folder.WaitReady(10000));
    const PictureFolder::Status status = folder.GetStatus();
    EXPECT_TRUE(status.scanned);
    EXPECT_EQ(status.files, 12);
    EXPECT_EQ(status.opened, 10);
    EXPECT_EQ(status.handedOut, 10);
    const std::set<std::string> failed(status.failed.begin(), status.failed.end());
    EXPECT_EQ(failed, (std::set<std::string>{(dir / "sub/deeper/bitmap.BMP").string(),
                                             (dir / "broken.jpg").string()}));
    for (FaceImage* image : taken)
        folder.Give(image);
}

TEST_F(PictureFolderTest, KeepsOnlyAFewAheadAndNeverTwoFacesTheSamePictureWhileItHasMore) {
    WritePictures(12);
    PictureFolder folder(Options(3));
    ASSERT_TRUE(folder.WaitReady(10000));
    EXPECT_EQ(folder.GetStatus().opened, 3); // the queue is full: nothing more is opened
    // Eight faces hold pictures, four change over and over: never one shown.
    std::vector<FaceImage*> held = TakeAll(folder, 8);
    ASSERT_EQ(held.size(), 8u);
    for (int round = 0; round < 40; ++round) {
        std::set<std::string> shown;
        for (FaceImage* image : held)
            EXPECT_TRUE(shown.insert(File(image)).second) << File(image) << " twice";
        FaceImage*& changing = held[size_t(round % 4)];
        folder.Give(changing);
        ASSERT_TRUE(folder.WaitReady(10000));
        changing = folder.Take();
        ASSERT_TRUE(changing);
    }
    for (FaceImage* image : held)
        folder.Give(image);
}

TEST_F(PictureFolderTest, FewerPicturesThanFacesRepeatRatherThanLeaveTheLogo) {
    WritePictures(2);
    PictureFolder folder(Options(4));
    const std::vector<FaceImage*> taken = TakeAll(folder, 5);
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_NE(File(taken[0]), File(taken[1]));
    for (FaceImage* image : taken)
        folder.Give(image);
}

TEST_F(PictureFolderTest, OrderIsShuffledDifferentlyPerSeed) {
    WritePictures(30);
    auto firstTen = [&](uint64_t seed) {
        PictureFolder folder(Options(10, seed));
        std::vector<std::string> files;
        for (FaceImage* image : TakeAll(folder, 10)) {
            files.push_back(File(image));
            folder.Give(image);
        }
        return files;
    };
    const std::vector<std::string> a = firstTen(1), b = firstTen(2), c = firstTen(0), again = firstTen(1);
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c); // seed 0: the run's own
}

TEST_F(PictureFolderTest, FilesDeletedWhileRunningAreSkipped) {
    WritePictures(6);
    PictureFolder folder(Options(1));
    ASSERT_TRUE(folder.WaitReady(10000));
    for (int i = 0; i < 6; ++i)
        fs::remove(dir / Picture(i));
    FaceImage* first = folder.Take(); // the one opened before
    ASSERT_TRUE(first);
    EXPECT_TRUE(folder.WaitReady(10000));
    EXPECT_FALSE(folder.Take());                     // nothing left to open
    EXPECT_EQ(folder.GetStatus().failed.size(), 6u); // the one on a face too, when it came round again
    folder.Give(first);
}

TEST_F(PictureFolderTest, PicturesAreKeptAtTheSizeAFaceShowsWithTheirLevels) {
    Write("big.png", "ok 1000 500");
    PictureFolderOptions o = Options(1);
    o.maxSide = 300;
    {
        PictureFolder folder(o);
        const std::vector<FaceImage*> taken = TakeAll(folder, 1);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(lastMaxSide, 300);
        auto* bitmap = dynamic_cast<BitmapImage*>(taken[0]);
        ASSERT_TRUE(bitmap);
        EXPECT_GT(bitmap->levels.Count(), 0);
        EXPECT_TRUE(bitmap->tiled.Get()) << "made on the folder's thread and handed over";
        folder.Give(taken[0]);
    }
    EXPECT_EQ(ImageList, nullptr); // given back and the queue freed: nothing left
    o.folder = (dir / "missing").string();
    PictureFolder none(o);
    EXPECT_TRUE(none.WaitReady(10000));
    EXPECT_FALSE(none.Take());
    EXPECT_TRUE(none.GetStatus().failed.empty());
}

} // namespace
