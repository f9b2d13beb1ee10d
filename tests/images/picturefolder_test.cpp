// Mip levels (the box-filtered halvings and the level a face takes) and the
// picture folder: scanning, shuffling, skipping what cannot be opened,
// different pictures for every face, and the bounded queue.
#include "images/dib.h"
#include "images/faceimage.h"
#include "images/miplevels.h"
#include "images/picturedecoder.h"
#include "images/picturefolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// The file's bytes, read from the descriptor a decoder is given.
std::string Contents(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, off_t(text.size()))) > 0;)
        text.append(buffer, size_t(got));
    return text;
}

// The fake decoder reads "ok WIDTH HEIGHT" files, as a real one would:
// refusing what is below the smallest side wanted, and records the bound it
// was given.
std::atomic<int> lastMaxSide{0};
BITMAPINFOHEADER* FakeDecoder(const PictureRequest& request, PictureOutcome* outcome) {
    lastMaxSide = request.maxSide;
    std::istringstream in(Contents(request.fd));
    std::string word;
    int width = 0, height = 0;
    in >> word >> width >> height;
    if (word != "ok") return nullptr;
    if (width < request.minSide && height < request.minSide) {
        *outcome = PictureOutcome::kTooSmall;
        return nullptr;
    }
    *outcome = PictureOutcome::kDecoded;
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
            Write(Picture(i), "ok 8 6 picture " + std::to_string(i)); // each its own content
    }
    PictureFolderOptions Options(int ahead = 4, uint64_t seed = 1) {
        PictureFolderOptions o;
        o.folder = dir.string();
        o.ahead = ahead;
        o.seed = seed;
        o.minSide = 0; // the pictures here are small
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
    // Nothing left to open: another face shares the one picture there is.
    FaceImage* again = folder.Take();
    EXPECT_EQ(again, first);
    EXPECT_EQ(folder.GetStatus().failed.size(), 5u);
    folder.Give(again);
    folder.Give(first);
    // Back from its faces, it is tried again, and is gone too.
    EXPECT_TRUE(folder.WaitReady(10000));
    EXPECT_FALSE(folder.Take());
    EXPECT_EQ(folder.GetStatus().failed.size(), 6u);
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

// The files a folder shows, taking until nothing new comes (each face keeps
// its picture).
std::set<std::string> Shown(PictureFolder& folder) {
    std::set<std::string> files;
    std::vector<FaceImage*> taken;
    while (folder.WaitReady(10000)) {
        FaceImage* image = folder.Take();
        if (!image) break;
        taken.push_back(image);
        if (!files.insert(image->name.substr(1)).second) break; // shared: every one is out
    }
    for (FaceImage* image : taken)
        folder.Give(image);
    return files;
}

// One unreadable subfolder does not end the scan: the rest is found and it
// is listed. Linked subfolders are followed, a loop of links read once; dot
// files and folders and a NAS's thumbnail folder are left out.
TEST_F(PictureFolderTest, TheScanSkipsWhatItCannotReadFollowsLinksOnceAndLeavesOutHiddenFiles) {
    WritePictures(6); // p2 and p5 in sub/
    fs::create_directories(dir / ".thumbnails");
    fs::create_directories(dir / "@eaDir");
    fs::create_directories(dir / "photos.d" / ".cache");
    fs::create_directories(dir / ".." / (dir.filename().string() + "_elsewhere"));
    const fs::path elsewhere = dir / ".." / (dir.filename().string() + "_elsewhere");
    std::ofstream(elsewhere / "linked.png") << "ok 8 6 linked";
    fs::create_directory_symlink(elsewhere, dir / "linked");
    fs::create_directory_symlink("..", dir / "sub" / "up"); // a loop back to the top
    fs::create_symlink("nowhere", dir / "dangling.png");
    Write(".thumbnails/t.png", "ok 8 6 thumbnail");
    Write("@eaDir/t.png", "ok 8 6 nas thumbnail");
    Write("photos.d/.cache/c.png", "ok 8 6 cached");
    Write(".hidden.png", "ok 8 6 hidden");
    Write("photos.d/kept.png", "ok 8 6 kept");
    // A folder nobody can open, root included: its path is longer than a
    // path may be (made and removed step by step, relative to the one above).
    // Read-protected ones are the same to the scan.
    const std::string part(200, 'd');
    const auto deepFolders = [&](bool make) {
        int at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        std::vector<int> chain{at};
        for (int i = 0; i < 24 && at >= 0; ++i) {
            if (make) ::mkdirat(at, i ? part.c_str() : "deep", 0700);
            at = ::openat(at, i ? part.c_str() : "deep", O_RDONLY | O_DIRECTORY);
            chain.push_back(at);
        }
        for (size_t i = chain.size() - 1; i-- > 0;) {
            if (!make) ::unlinkat(chain[i], i ? part.c_str() : "deep", AT_REMOVEDIR);
            if (chain[i + 1] >= 0) ::close(chain[i + 1]);
        }
        ::close(chain[0]);
    };
    deepFolders(true);
    PictureFolder folder(Options(20));
    const std::set<std::string> files = Shown(folder);
    std::set<std::string> names;
    for (const std::string& file : files)
        names.insert(fs::path(file).filename());
    EXPECT_EQ(names, (std::set<std::string>{"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png",
                                            "linked.png", "kept.png"}));
    EXPECT_EQ(files.size(), names.size()) << "each file once, however many links lead to it";
    const PictureFolder::Status status = folder.GetStatus();
    EXPECT_EQ(status.files, 8);
    ASSERT_EQ(status.failedFolders.size(), 1u);
    EXPECT_EQ(status.failedFolders[0].rfind((dir / "deep").string(), 0), 0u) << status.failedFolders[0];
    EXPECT_TRUE(status.failed.empty());
    fs::remove_all(elsewhere);
    deepFolders(false);
}

// Copies and links of one file show once; pictures too small on both sides
// (thumbnails, icons) are skipped without being failures.
TEST_F(PictureFolderTest, CopiesLinksAndThumbnailsAreNotShown) {
    Write("a.png", "ok 300 200 the one");
    Write("copy of a.png", "ok 300 200 the one");
    fs::create_hard_link(dir / "a.png", dir / "sub" / "hard link.png");
    fs::create_symlink(dir / "a.png", dir / "sub" / "link.png");
    Write("b.png", "ok 300 200 another"); // the same size, another content
    Write("tall.png", "ok 100 300 narrow but tall");
    Write("icon.png", "ok 64 64 icon");
    PictureFolderOptions o = Options(10);
    o.minSide = 128;
    PictureFolder folder(o);
    const std::set<std::string> files = Shown(folder);
    EXPECT_EQ(files.size(), 3u);
    std::set<std::string> names;
    for (const std::string& file : files)
        names.insert(fs::path(file).filename());
    EXPECT_TRUE(names.count("b.png") && names.count("tall.png") && !names.count("icon.png")) << files.size();
    const PictureFolder::Status status = folder.GetStatus();
    EXPECT_EQ(status.files, 3);
    EXPECT_EQ(status.skipped, 4); // three of the four names of a, and the icon
    EXPECT_TRUE(status.failed.empty());
}

// With fewer pictures than faces the faces share the decoded ones: one photo
// on eighteen faces is decoded once, however often the faces change.
std::atomic<int> decodes{0};
BITMAPINFOHEADER* CountingDecoder(const PictureRequest& request, PictureOutcome* outcome) {
    ++decodes;
    return FakeDecoder(request, outcome);
}

TEST_F(PictureFolderTest, FacesBeyondThePicturesShareThemWithoutDecodingAgain) {
    SetPictureDecoder(&CountingDecoder, {"png"});
    decodes = 0;
    WritePictures(1);
    PictureFolder folder(Options(4));
    std::vector<FaceImage*> faces = TakeAll(folder, 18);
    ASSERT_EQ(faces.size(), 18u);
    for (int round = 0; round < 100; ++round) {
        FaceImage*& face = faces[size_t(round) % faces.size()];
        ASSERT_TRUE(folder.WaitReady(10000));
        FaceImage* next = folder.Take();
        ASSERT_TRUE(next);
        folder.Give(face);
        face = next;
    }
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(faces[0], faces[17]);
    EXPECT_EQ(faces[0]->refCount, 18);
    for (FaceImage* face : faces)
        folder.Give(face);
    EXPECT_EQ(ImageList, nullptr) << "the last face gave it back";
}

TEST_F(PictureFolderTest, TwoPicturesOnFiveFacesAreEachDecodedOnce) {
    SetPictureDecoder(&CountingDecoder, {"png"});
    decodes = 0;
    WritePictures(2);
    PictureFolder two(Options(4));
    const std::vector<FaceImage*> faces = TakeAll(two, 5);
    ASSERT_EQ(faces.size(), 5u);
    EXPECT_EQ(std::set<FaceImage*>(faces.begin(), faces.end()).size(), 2u);
    EXPECT_EQ(decodes, 2);
    for (FaceImage* face : faces)
        two.Give(face);
}

// A decoder that holds on until the test lets it go, as a decode of a slow
// or hostile picture may, and says whether it was told to stop.
std::atomic<bool> releaseDecoder{false}, sawCancel{false};
std::atomic<int> decoding{0};
BITMAPINFOHEADER* StuckDecoder(const PictureRequest& request, PictureOutcome* outcome) {
    ++decoding;
    while (!releaseDecoder)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawCancel = request.cancel && *request.cancel;
    --decoding;
    return FakeDecoder(request, outcome);
}

// Ending a folder (a mode closing, the dialog changing a setting) never
// waits for a decode: the worker is left to end on its own, told to stop.
TEST_F(PictureFolderTest, DestroyingAFolderNeverWaitsForADecode) {
    SetPictureDecoder(&StuckDecoder, {"png"});
    releaseDecoder = false;
    sawCancel = false;
    WritePictures(3);
    auto folder = std::make_unique<PictureFolder>(Options(2));
    for (int i = 0; i < 10000 && decoding == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(decoding, 1);
    std::atomic<bool> destroyed{false};
    std::thread ending([&] {
        folder.reset();
        destroyed = true;
    });
    // Polled, not timed: a destructor that waits never gets here before the
    // decoder is let go (after ten seconds, so that the test ends).
    for (int i = 0; i < 10000 && !destroyed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool endedFirst = destroyed;
    EXPECT_FALSE(PictureWorkersEnded(0)) << "the worker is still in its decode";
    releaseDecoder = true;
    ending.join();
    EXPECT_TRUE(endedFirst) << "the folder waited for its decode";
    EXPECT_TRUE(PictureWorkersEnded(10000));
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(ImageList, nullptr);
}

// A file that is a picture when the folder is read and a FIFO when it is
// opened (replaced in between) is refused at once, not waited on.
TEST_F(PictureFolderTest, AFileReplacedByAFifoIsSkippedNotWaitedOn) {
    SetPictureDecoder(&StuckDecoder, {"png"});
    releaseDecoder = false;
    Write("a.png", "ok 8 6 a");
    Write("b.png", "ok 8 6 b");
    PictureFolder folder(Options(2, 3));
    for (int i = 0; i < 10000 && decoding == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(decoding, 1); // the first picture, found as a file
    for (const char* name : {"a.png", "b.png"}) {
        const fs::path path = dir / name;
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    releaseDecoder = true;
    ASSERT_TRUE(folder.WaitReady(10000));
    const PictureFolder::Status status = folder.GetStatus();
    EXPECT_EQ(status.opened, 1) << "the one read before";
    EXPECT_EQ(status.failed.size(), 1u);
}

// The worker runs below the thread that made the folder, whatever niceness
// that has: an absolute value would put it level with (or above) a drawing
// thread that xscreensaver or nice already lowered.
TEST_F(PictureFolderTest, TheWorkerRunsTenBelowTheThreadThatMadeTheFolder) {
    WritePictures(1);
    // The niceness of the thread named pavo-pictures, or -100.
    const auto workerNice = [] {
        for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name != "pavo-pictures") continue;
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string field;
            for (int i = 3; i <= 19 && fields >> field; ++i) {
            }
            return std::stoi(field); // field 19: nice
        }
        return -100;
    };
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (int raise : {0, 3, 12}) {
        SCOPED_TRACE(raise);
        int seen = -100;
        // A thread of its own: a niceness once raised cannot be lowered again.
        std::thread maker([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(base + raise, 19));
            PictureFolder folder(Options(1));
            folder.WaitReady(10000);
            seen = workerNice();
        });
        maker.join();
        EXPECT_EQ(seen, std::min(base + raise + 10, 19));
    }
}

} // namespace
