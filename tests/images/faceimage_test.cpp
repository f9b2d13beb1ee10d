// The image list: sharing by name, counted holders, the logo as stand-in,
// and the clock reaching every image.
#include "images/faceimage.h"

#include "base/messages.h"
#include "images/dib.h"
#include "images/picturedecoder.h"
#include "render/tiledimage.h"
#include "resources/strings.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "tests/images/bmpfixture.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Exercises the global list of images: opening by name, counting holders, choosing the picture to
// draw and passing on the time. The fixture sets the logo before a test and empties the list after
// it, so tests may leave images behind. Images made with new enter the list by themselves, which
// is why they are never deleted by hand here. PictureTest builds on this fixture and adds a fake
// decoder that records the names it is given, showing when files get past the bitmap reader.
class ImageListTest : public testing::Test {
  protected:
    void SetUp() override { SetDefaultDib(LoadDibResource(IDB_LOGO)); }
    void TearDown() override { DeleteAllImages(); }

    // Follows next from the head and returns the pointers in list order. It takes no holder, so
    // looking at the list does not change the counts being tested.
    static std::vector<FaceImage*> Images() {
        std::vector<FaceImage*> all;
        for (FaceImage* image = ImageList; image; image = image->next)
            all.push_back(image);
        return all;
    }
};

// A 2 x 2 picture. Its width of 2 is how later tests tell that the bitmap reader, and not the logo
// or the fake decoder, supplied the picture.
std::vector<uint8_t> SmallBitmap() {
    BmpLayout layout;
    layout.pixels = Sequence(16);
    return MakeBmp(layout);
}

// A picture that changes with time, as a video face does: its own work, then
// the base class's.
struct ClockedImage : FaceImage {
    using FaceImage::FaceImage;
    void SetTime(uint32_t now) override {
        ++ticks;
        FaceImage::SetTime(now);
    }
    // Counts calls that reach the override, whereas time shows that the base class was called too.
    int ticks = 0;
};

TEST_F(ImageListTest, OpeningANameTwiceSharesOneImage) {
    TempFile file(SmallBitmap());
    FaceImage* first = OpenBitmapImage(file.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(first->name, file.path());
    FaceImage* second = OpenBitmapImage(file.path());
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(Images().size(), 1u);

    // Both pointers name the same image, so the count goes from 2 to 1 and the image stays listed.
    // The next release takes it to 0 and deletes it, after which neither pointer may be used.
    ReleaseImage(second);
    EXPECT_EQ(Images().size(), 1u);
    ReleaseImage(first);
    EXPECT_TRUE(Images().empty());
    ReleaseImage(nullptr);
}

TEST_F(ImageListTest, NamesThatDifferOnlyInCaseAreTwoImages) {
    std::string lower = testing::TempDir() + "pavo_case_" + std::to_string(::getpid()) + "_a.bmp";
    std::string upper = lower;
    // Changes the last three letters from the back, bmp to BMP, so the two paths differ in nothing
    // but case.
    upper.back() = 'P', upper[upper.size() - 2] = 'M', upper[upper.size() - 3] = 'B';
    for (const std::string& path : {lower, upper}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::vector<uint8_t> bytes = SmallBitmap();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    FaceImage* a = OpenBitmapImage(lower);
    FaceImage* b = OpenBitmapImage(upper);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(b->refCount, 1);
    // Finding an image by name also adds a holder, as the count of 2 below shows, so a caller has
    // to release what it finds.
    EXPECT_EQ(FindImage(lower), a);
    EXPECT_EQ(a->refCount, 2);
    std::remove(lower.c_str());
    std::remove(upper.c_str());
}

TEST_F(ImageListTest, AFileThatDoesNotLoadMakesNoImage) {
    BmpLayout layout;
    layout.sizeImage = 17; // one byte more than the rows
    // All 17 bytes are really in the file, so it is not refused for being short but because the
    // recorded size differs from the 16 bytes its rows need.
    layout.pixels = Sequence(17);
    TempFile file(MakeBmp(layout));
    EXPECT_FALSE(OpenBitmapImage(file.path()));
    EXPECT_FALSE(OpenBitmapImage("/nonexistent/face.bmp"));
    EXPECT_TRUE(Images().empty());
}

TEST_F(ImageListTest, MissingPicturesShowTheLogo) {
    const BITMAPINFOHEADER* logo = GetDefaultDib();
    ASSERT_TRUE(logo);
    EXPECT_EQ(GetImageDib(nullptr), logo);
    // Besides a null image, two more kinds have no picture: one built with a null block, and one
    // whose class does not override GetDib.
    auto* empty = new BitmapImage("empty", nullptr);
    EXPECT_EQ(GetImageDib(empty), logo);
    auto* plain = new ClockedImage("plain");
    EXPECT_EQ(GetImageDib(plain), logo);

    TempFile file(SmallBitmap());
    FaceImage* loaded = OpenBitmapImage(file.path());
    ASSERT_TRUE(loaded);
    const BITMAPINFOHEADER* picture = GetImageDib(loaded);
    ASSERT_NE(picture, logo);
    EXPECT_EQ(picture->biWidth, 2);
}

// True when tiled is a copy of dib: its size, and texel (0, 0) as a 32-bit
// picture's first stored pixel.
bool IsCopyOf(const PlumeTiledImage* tiled, const BITMAPINFOHEADER* dib) {
    if (!tiled || !dib || tiled->header.biWidth != dib->biWidth || tiled->header.biHeight != dib->biHeight)
        return false;
    // Only 32-bit pictures have pixels that can be compared with a texel as one number; for other
    // depths matching sizes are enough.
    return dib->biBitCount != 32 ||
           TiledTexel(TiledRow(*tiled, 0), 0) == *reinterpret_cast<const uint32_t*>(DibBits(dib));
}

// A 32-bit picture of varied texels.
BITMAPINFOHEADER* Numbered(int32_t width, int32_t height) {
    BITMAPINFOHEADER* dib = NewRgb32Dib(width, height);
    auto* texel = reinterpret_cast<uint32_t*>(DibBits(dib));
    // Pixel i is 0x10203 times i + 1, cut to 24 bits: 0x010203, then 0x020406. Neighbours differ,
    // so a copy that starts at the wrong texel is noticed.
    for (int32_t i = 0; i < width * height; ++i)
        texel[i] = 0x10203u * uint32_t(i + 1) & 0xFFFFFF;
    return dib;
}

TEST_F(ImageListTest, AStillPictureAndEachOfItsLevelsComeWithTheirOwnTiledCopy) {
    auto* still = new BitmapImage("still", Numbered(64, 16));
    std::set<const PlumeTiledImage*> copies;
    // The value is how many stored texels fall on one drawn pixel. Both 0 and 1 give the full 64 x
    // 16; 2, 4 and 8 give 32 x 8, 16 x 4 and 8 x 2; the huge value stops at 4 x 1. Six requests
    // thus give five different copies.
    for (double texels : {0.0, 1.0, 2.0, 4.0, 8.0, 1e9}) {
        const FacePicture picture = GetImagePicture(still, texels);
        EXPECT_TRUE(IsCopyOf(picture.tiled, picture.dib)) << texels;
        copies.insert(picture.tiled);
    }
    EXPECT_EQ(copies.size(), 5u) << "64 x 16 and its four halvings down to 4 x 1";

    // A picture that is rewritten in place (a video frame) is drawn bare.
    struct Frame : FaceImage {
        using FaceImage::FaceImage;
        const BITMAPINFOHEADER* GetDib() override { return frame; }
        BITMAPINFOHEADER* frame = NewRgb32Dib(8, 8);
        ~Frame() override { FreeDib(frame); }
    };
    auto* video = new Frame("video");
    // The same block must come back at both scales: smaller levels made from one frame would be
    // out of date once the next is written.
    for (double texels : {1.0, 4.0}) {
        EXPECT_EQ(GetImagePicture(video, texels).dib, video->frame);
        EXPECT_EQ(GetImagePicture(video, texels).tiled, nullptr);
    }
}

TEST_F(ImageListTest, TheLogosCopyAndLevelsAreOfTheLogoSetNowEvenAtTheSameAddress) {
    // Two logos, one after the other, in the same block.
    const size_t bytes = sizeof(BITMAPINFOHEADER) + 16 * 16 * 4;
    // Sized for the larger logo, 16 x 16 at four bytes a pixel, so the 8 x 8 one also fits.
    // Reusing the block gives both logos the same address, and levels remembered by address alone
    // would be wrong.
    auto* block = static_cast<BITMAPINFOHEADER*>(std::calloc(1, bytes));
    auto logo = [&](int32_t side) {
        BITMAPINFOHEADER* made = Numbered(side, side);
        std::memcpy(block, made, sizeof(BITMAPINFOHEADER) + made->biSizeImage);
        FreeDib(made);
        SetDefaultDib(block);
    };
    logo(16);
    EXPECT_EQ(GetDefaultPicture(1.0).tiled, nullptr) << "made only once the logo is checked";
    TileDefaultDib();
    EXPECT_TRUE(IsCopyOf(GetDefaultPicture(1.0).tiled, block));
    EXPECT_EQ(GetDefaultPicture(4.0).dib->biWidth, 4);
    EXPECT_TRUE(IsCopyOf(GetDefaultPicture(4.0).tiled, GetDefaultPicture(4.0).dib));
    EXPECT_EQ(GetImagePicture(nullptr, 1.0).tiled, GetDefaultPicture(1.0).tiled);

    // Setting a logo must drop the tiled copy and levels of the one before. At 4 texels a pixel
    // the new logo gives a width of 8 / 4 = 2; a stale level would still be 4 wide.
    logo(8);
    EXPECT_EQ(GetDefaultPicture(1.0).dib, block);
    EXPECT_EQ(GetDefaultPicture(1.0).tiled, nullptr);
    EXPECT_EQ(GetDefaultPicture(4.0).dib->biWidth, 2) << "not a level of the logo before";
    TileDefaultDib();
    EXPECT_TRUE(IsCopyOf(GetDefaultPicture(1.0).tiled, block));

    // The default still points into the block, so another logo has to be set before the block is
    // freed.
    SetDefaultDib(LoadDibResource(IDB_LOGO));
    std::free(block);
}

TEST_F(ImageListTest, ListIsNewestFirstAndStaysLinkedWhenImagesGo) {
    auto* a = new ClockedImage("a");
    auto* b = new ClockedImage("b");
    auto* c = new ClockedImage("c");
    EXPECT_EQ(Images(), (std::vector<FaceImage*>{c, b, a}));
    EXPECT_EQ(c->prev, nullptr);
    // A single release removes the image, so a new one starts with one holder. Its neighbours must
    // then be joined in both directions, which is why prev is checked as well as the order.
    ReleaseImage(b); // from the middle
    EXPECT_EQ(Images(), (std::vector<FaceImage*>{c, a}));
    EXPECT_EQ(a->prev, c);
    ReleaseImage(c); // the head
    EXPECT_EQ(Images(), (std::vector<FaceImage*>{a}));
    EXPECT_EQ(a->prev, nullptr);
}

TEST_F(ImageListTest, SetTimeAllReachesEveryImage) {
    auto* a = new ClockedImage("a");
    auto* b = new BitmapImage("b", nullptr);
    EXPECT_EQ(a->time, 0u);
    SetTimeAll(1234);
    // Close to the top of the unsigned range, so a time that passed through a signed or narrower
    // type might not come back unchanged. The image without a picture must receive it too.
    SetTimeAll(0xFFFFFFF0u);
    EXPECT_EQ(a->ticks, 2);
    EXPECT_EQ(a->time, 0xFFFFFFF0u);
    EXPECT_EQ(b->time, 0xFFFFFFF0u);
}

TEST_F(ImageListTest, DeleteAllImagesIgnoresHolders) {
    TempFile file(SmallBitmap());
    FaceImage* held = OpenBitmapImage(file.path());
    ASSERT_TRUE(held);
    OpenBitmapImage(file.path());
    new ClockedImage("other");
    EXPECT_EQ(held->refCount, 2);
    // The image goes although its count is 2, so held must not be used from here on. The second
    // call finds an empty list and leaves it so.
    DeleteAllImages();
    EXPECT_EQ(ImageList, nullptr);
    DeleteAllImages();
    EXPECT_EQ(ImageList, nullptr);
    // The name is free again: a new open reads the file afresh.
    FaceImage* again = OpenBitmapImage(file.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->refCount, 1);
}

} // namespace

namespace {

TEST_F(ImageListTest, LoadFaceImageOpensBitmapsAndSharesThem) {
    TempFile file(SmallBitmap());
    FaceImage* image = LoadFaceImage(file.path());
    ASSERT_TRUE(image);
    EXPECT_EQ(GetImageDib(image)->biWidth, 2);
    EXPECT_EQ(LoadFaceImage(file.path()), image);
    EXPECT_EQ(image->refCount, 2);
    TempFile garbage({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!', '!', '!'});
    EXPECT_FALSE(LoadFaceImage(garbage.path()));
    EXPECT_FALSE(LoadFaceImage(""));
}

} // namespace

namespace {

std::vector<std::string> decoded;
// Stands in for a real decoder without opening the file: a name containing "undecodable" is
// declined and others give a 3 x 1 picture. That width differs from the 2 of SmallBitmap, so tests
// can tell which reader was used.
BITMAPINFOHEADER* FakeDecoder(const PictureRequest& request, PictureOutcome*) {
    decoded.push_back(request.fileName);
    std::string name(request.fileName);
    if (name.find("undecodable") != std::string::npos) return nullptr;
    return NewRgb32Dib(3, 1);
}

class PictureTest : public ImageListTest {
  protected:
    void SetUp() override {
        ImageListTest::SetUp();
        // The record is at namespace scope and outlives a test, so names from the one before have
        // to be removed.
        decoded.clear();
        SetPictureDecoder(&FakeDecoder);
    }
    void TearDown() override {
        // The decoder setting is global as well; left in place, it would also serve tests that use
        // only the base fixture.
        SetPictureDecoder(nullptr);
        ImageListTest::TearDown();
    }
};

TEST_F(PictureTest, DecoderIsTriedOnlyAfterTheBitmapReader) {
    TempFile bitmap(SmallBitmap());
    TempFile photo({0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "pavo_photo");
    FaceImage* a = LoadFaceImage(bitmap.path());
    ASSERT_TRUE(a);
    EXPECT_EQ(GetImageDib(a)->biWidth, 2);
    EXPECT_TRUE(decoded.empty());

    FaceImage* b = LoadFaceImage(photo.path());
    ASSERT_TRUE(b);
    EXPECT_EQ(GetImageDib(b)->biWidth, 3);
    EXPECT_EQ(decoded, std::vector<std::string>{photo.path()});
    // The second request is answered from the list by name, so the count rises to 2 while the
    // decoder's record stays at one entry.
    EXPECT_EQ(LoadFaceImage(photo.path()), b) << "shared, not decoded again";
    EXPECT_EQ(b->refCount, 2);
    EXPECT_EQ(decoded.size(), 1u);
}

TEST_F(PictureTest, NothingOpensThatTheDecoderCannotOrMayNotRead) {
    TempFile bad({'x'}, "pavo_undecodable");
    EXPECT_FALSE(LoadFaceImage(bad.path()));
    EXPECT_FALSE(LoadFaceImage("/nonexistent/photo.png"));
    EXPECT_FALSE(LoadFaceImage(testing::TempDir()));
    // Nobody writes to this FIFO, so a plain open for reading would wait for ever. It has to be
    // turned away before the decoder is called, which the record checked below confirms.
    std::string fifo = testing::TempDir() + "pavo_photo_fifo_" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(LoadFaceImage(fifo));
    std::remove(fifo.c_str());
    EXPECT_EQ(decoded, std::vector<std::string>{bad.path()}) << "only regular files reach the decoder";
    EXPECT_TRUE(Images().empty());

    // With no decoder set, a file that the bitmap reader declines has nowhere else to go and gives
    // null.
    SetPictureDecoder(nullptr);
    TempFile photo({'p', 'h', 'o', 't', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(LoadFaceImage(photo.path()));
}

// The bitmap reader's "RLE compressed bitmaps are not supported" holds only
// while nothing else reads the file: once the picture decoder opens it, the
// box shown next is the caller's own, or a cause recorded before.
TEST_F(PictureTest, AReaderThatOpensTheFileClearsTheCauseOfOneThatDeclined) {
    BmpLayout layout;
    layout.bitCount = 8;
    layout.compression = BI_RLE8;
    layout.table = std::vector<uint8_t>(256 * 4, 0x40);
    layout.pixels = {0, 1};
    TempFile rle(MakeBmp(layout), "pavo_rle");
    TempFile unreadable(MakeBmp(layout), "pavo_rle_undecodable");
    const std::string rleText = LoadStringResource(IDS_RLE_UNSUPPORTED);
    // In the first case the decoder opens the file, so the run-length cause is dropped and the
    // caller's own text appears. In the second the decoder declines too, and the cause stands. In
    // the third an earlier cause is already pending and must survive, neither replaced by the
    // reader nor cleared by the decoder's success.
    struct Case {
        const char* file;
        uint32_t pendingBefore; // 0: nothing pending
        bool opens;
        std::string shown; // by ShowMessage(113) afterwards
    } cases[] = {
        {rle.path(), 0, true, LoadStringResource(IDS_WILL_TEST_SPEED)},
        {unreadable.path(), 0, false, rleText},
        {rle.path(), IDS_NO_DIBTODEV, true, LoadStringResource(IDS_NO_DIBTODEV)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DiscardPendingMessage();
        if (c.pendingBefore) SetPendingMessage(c.pendingBefore);
        FaceImage* image = LoadFaceImage(c.file);
        EXPECT_EQ(image != nullptr, c.opens);
        // The third case opens the same path as the first. If the image were still listed, that
        // load would just share it and no reader would run. For the case that does not open, this
        // releases null.
        ReleaseImage(image);
        // Static so that the lambda can reach it without a capture, and cleared on each pass
        // because it keeps the text of the case before.
        static std::string shown;
        shown.clear();
        SetMessageBoxPresenter([](const std::string&, const std::string& text) { shown = text; });
        ShowMessage(IDS_WILL_TEST_SPEED);
        SetMessageBoxPresenter(nullptr);
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
