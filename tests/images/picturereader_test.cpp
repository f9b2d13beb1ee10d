// Face pictures from PNG, JPEG, WebP and GIF files through Qt's reader:
// upright (EXIF orientation), bottom-up in the DIB, see-through as black,
// big photos scaled down smoothly, broken files refused.
#include "platform/picturereader.h"

#include "platform/heifreader.h"
#include "platform/picturecaption.h"

#include "images/dib.h"
#include "images/faceimage.h"
#include "images/picturedecoder.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "tests/images/bmpfixture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct DibDeleter {
    void operator()(BITMAPINFOHEADER* dib) const { FreeDib(dib); }
};
using DibPtr = std::unique_ptr<BITMAPINFOHEADER, DibDeleter>;

// Four quadrants, as the picture is meant to be seen: red top left, green top
// right, blue bottom left, white bottom right.
QImage Quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool top = y < height / 2, left = x < width / 2;
            image.setPixel(x, y,
                           top ? (left ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                               : (left ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
        }
    }
    return image;
}

std::vector<uint8_t> Encode(const QImage& image, const char* format, int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A JPEG of stored, with an EXIF block saying how to turn it (Qt's writer
// turns the pixels instead of writing the tag, so the tag is put in here)
// and, when dateTime is given, when it was taken (DateTimeOriginal).
std::vector<uint8_t> JpegWithOrientation(const QImage& stored, uint16_t orientation,
                                         const char* dateTime = nullptr) {
    std::vector<uint8_t> jpeg = Encode(stored, "jpeg");
    // Reserved up front: growing these small vectors trips a false -Warray-bounds in GCC 12.
    std::vector<uint8_t> tiff;
    tiff.reserve(96);
    tiff.insert(tiff.end(), {'I', 'I', 42, 0, 8, 0, 0, 0});
    const uint32_t entries = dateTime ? 2 : 1;
    Put16(tiff, entries);
    Put16(tiff, 0x0112); // Orientation
    Put16(tiff, 3);      // SHORT
    Put32(tiff, 1);
    Put16(tiff, orientation);
    Put16(tiff, 0);
    const uint32_t exifIfd = 8 + 2 + 12 * entries + 4;
    if (dateTime) {
        Put16(tiff, 0x8769); // the EXIF directory
        Put16(tiff, 4);      // LONG
        Put32(tiff, 1);
        Put32(tiff, exifIfd);
    }
    Put32(tiff, 0); // no next directory
    if (dateTime) {
        Put16(tiff, 1);
        Put16(tiff, 0x9003); // DateTimeOriginal
        Put16(tiff, 2);      // ASCII
        Put32(tiff, 20);
        Put32(tiff, exifIfd + 2 + 12 + 4);
        Put32(tiff, 0);
        tiff.insert(tiff.end(), dateTime, dateTime + 20); // with its terminating zero
    }
    std::vector<uint8_t> segment;
    segment.reserve(10 + tiff.size());
    segment.insert(segment.end(), {0xFF, 0xE1});
    const size_t length = 2 + 6 + tiff.size();
    segment.push_back(uint8_t(length >> 8));
    segment.push_back(uint8_t(length));
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    std::vector<uint8_t> out;
    out.reserve(jpeg.size() + segment.size());
    out.push_back(jpeg[0]); // SOI, then the segment
    out.push_back(jpeg[1]);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The pixel (blue, green, red) at x and y counted from the picture's top, in
// a bottom-up 32-bit DIB.
struct Bgr {
    int b, g, r;
};
Bgr PixelFromTop(const BITMAPINFOHEADER* dib, int x, int y) {
    const uint8_t* p = DibBits(dib) + size_t(dib->biHeight - 1 - y) * DibStride(dib->biWidth, 32) + 4 * x;
    return {p[0], p[1], p[2]};
}

void ExpectNear(Bgr got, Bgr want, int tolerance, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.r, want.r, tolerance);
}

void ExpectUprightQuadrants(const BITMAPINFOHEADER* dib, int tolerance) {
    const int w = dib->biWidth, h = dib->biHeight;
    ExpectNear(PixelFromTop(dib, 1, 1), {0, 0, 255}, tolerance, "top left red");
    ExpectNear(PixelFromTop(dib, w - 2, 1), {0, 255, 0}, tolerance, "top right green");
    ExpectNear(PixelFromTop(dib, 1, h - 2), {255, 0, 0}, tolerance, "bottom left blue");
    ExpectNear(PixelFromTop(dib, w - 2, h - 2), {255, 255, 255}, tolerance, "bottom right white");
}

DibPtr Read(const std::vector<uint8_t>& bytes) {
    TempFile file(bytes, "pavo_picture");
    return DibPtr(ReadPicture(file.path()));
}

TEST(ReadPicture, EachFormatLoadsUprightAsA32BitBottomUpDib) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height, tolerance;
    };
    const QImage upright = Quadrants(24, 16);
    // Stored a quarter turn anticlockwise; orientation 6 says turn it clockwise.
    const QImage turned = upright.transformed(QTransform().rotate(-90));
    const Case cases[] = {
        {"png", Encode(upright, "png"), 24, 16, 0},
        {"jpeg with EXIF orientation 6", JpegWithOrientation(turned, 6), 24, 16, 40},
        {"webp", Encode(upright, "webp", 100), 24, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DibPtr dib = Read(c.bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biSize, 40u);
        EXPECT_EQ(dib->biBitCount, 32);
        EXPECT_EQ(dib->biCompression, BI_RGB);
        EXPECT_EQ(dib->biWidth, c.width);
        EXPECT_EQ(dib->biHeight, c.height);
        EXPECT_EQ(dib->biXPelsPerMeter, 0) << "proportions come from the pixels";
        ExpectUprightQuadrants(dib.get(), c.tolerance);
    }
}

TEST(ReadPicture, AnimatedGifGivesItsFirstFrame) {
    DibPtr dib(ReadPicture(PAVO_SOURCE_DIR "/tests/images/data/twoframes.gif"));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biWidth, 20);
    EXPECT_EQ(dib->biHeight, 10);
    ExpectNear(PixelFromTop(dib.get(), 2, 5), {0, 0, 255}, 0, "red half");
    ExpectNear(PixelFromTop(dib.get(), 17, 5), {0, 255, 0}, 0, "green half");
}

TEST(ReadPicture, SeeThroughPixelsShowBlack) {
    QImage image = Quadrants(8, 8);
    image.setPixel(0, 0, qRgba(255, 255, 255, 0));
    image.setPixel(1, 0, qRgba(255, 0, 0, 128));
    DibPtr dib = Read(Encode(image, "png"));
    ASSERT_TRUE(dib);
    ExpectNear(PixelFromTop(dib.get(), 0, 0), {0, 0, 0}, 0, "clear");
    ExpectNear(PixelFromTop(dib.get(), 1, 0), {0, 0, 128}, 1, "half red");
    EXPECT_EQ(DibBits(dib.get())[3], 0) << "the fourth byte is not alpha";
}

TEST(ReadPicture, LargePhotosAreScaledDownKeepingTheirShape) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height;
    };
    const Case cases[] = {
        {"6000 x 4000 jpeg", Encode(Quadrants(6000, 4000), "jpeg", 50), 2048, 1365},
        // Stored 4000 x 6000 and turned: the long side is still the one cut down.
        {"turned 6000 x 4000 jpeg",
         JpegWithOrientation(Quadrants(6000, 4000).transformed(QTransform().rotate(-90)), 6), 2048, 1365},
        {"tall png", Encode(Quadrants(300, 2100), "png"), 292, 2048},
        {"2048 x 2048 stays", Encode(Quadrants(2048, 2048), "png"), 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DibPtr dib = Read(c.bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biWidth, c.width);
        EXPECT_EQ(dib->biHeight, c.height);
        ExpectUprightQuadrants(dib.get(), 40);
    }
}

TEST(ReadPicture, ScalingDownAveragesRatherThanPicksPixels) {
    // One-pixel black and white stripes halved: picking pixels would give
    // all black or all white (shimmer on a moving face); averaging gives grey.
    QImage stripes(4096, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4096; ++x)
            stripes.setPixel(x, y, (x & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    DibPtr dib = Read(Encode(stripes, "png"));
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->biWidth, 2048);
    for (int x : {0, 1, 1000, 2047}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(PixelFromTop(dib.get(), x, 2).g, 128, 24);
    }
}

// A few hundred bytes of progressive JPEG claiming 30000 x 30000: decoding
// it, even scaled down, would hold every coefficient of the whole picture
// (gigabytes, seconds). The size it claims is refused before decoding.
TEST(ReadPicture, PicturesClaimingTooManyPixelsAreRefused) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(Quadrants(16, 16)));
    std::vector<uint8_t> jpeg(bytes.begin(), bytes.end());
    // The frame header (SOF2): marker, length, precision, height, width.
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC2))
        sof += 2 + (jpeg[sof + 2] << 8 | jpeg[sof + 3]);
    ASSERT_LT(sof + 9, jpeg.size()) << "no progressive frame header";
    const auto claim = [&](int width, int height) {
        std::vector<uint8_t> bomb = jpeg;
        bomb[sof + 5] = uint8_t(height >> 8), bomb[sof + 6] = uint8_t(height);
        bomb[sof + 7] = uint8_t(width >> 8), bomb[sof + 8] = uint8_t(width);
        return bomb;
    };
    EXPECT_FALSE(Read(claim(30000, 30000)));
    EXPECT_FALSE(Read(claim(16384, 8193)));
    DibPtr own = Read(claim(16, 16)); // the file as it was written
    ASSERT_TRUE(own);
    ExpectUprightQuadrants(own.get(), 40);
}

TEST(ReadPicture, BrokenFilesGiveNull) {
    std::vector<uint8_t> png = Encode(Quadrants(16, 16), "png");
    std::vector<uint8_t> truncated(png.begin(), png.begin() + 40);
    std::vector<uint8_t> garbled = png;
    for (size_t i = 40; i < garbled.size(); ++i)
        garbled[i] ^= 0x5A;
    EXPECT_FALSE(Read(truncated));
    EXPECT_FALSE(Read(garbled));
    EXPECT_FALSE(Read({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    EXPECT_FALSE(ReadPicture("/nonexistent/photo.png"));
}

TEST(ReadPicture, InstalledItOpensFaceImagesAfterTheBitmapReader) {
    SetDefaultDib(LoadDibResource(IDB_LOGO));
    InstallPictureReader();
    TempFile png(Encode(Quadrants(24, 16), "png"), "pavo_face");
    TempFile broken({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
                    "pavo_face");
    FaceImage* face = LoadFaceImage(png.path());
    ASSERT_TRUE(face);
    EXPECT_EQ(GetImageDib(face)->biWidth, 24);
    EXPECT_FALSE(LoadFaceImage(broken.path()));
    DeleteAllImages();
    SetPictureDecoder(nullptr);
}

// A folder of its own for files the encoders write and read by name.
class PhoneFormats : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) / ("pavo_formats_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Runs an encoder; true when it made out.
    static bool Make(const std::string& command, const std::string& out) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0 && std::filesystem::exists(out);
    }
    std::filesystem::path dir;
};

// HEIC (heif-enc, HEVC) and AVIF (ffmpeg, AV1) through libheif, SVG through
// Qt's plug-in: each upright; a HEIC whose writer left the turn in its EXIF
// (no irot of its own) is turned by it, as the JPEG it came from is.
TEST_F(PhoneFormats, HeicAvifAndSvgLoadUpright) {
    const QImage upright = Quadrants(48, 32);
    const std::string png = Write("upright.png", Encode(upright, "png"));
    const std::string jpeg =
        Write("turned.jpg", JpegWithOrientation(upright.transformed(QTransform().rotate(-90)), 6));
    const std::string heic = (dir / "upright.heic").string(), turnedHeic = (dir / "turned.heic").string(),
                      avif = (dir / "upright.avif").string();
    ASSERT_TRUE(Make("heif-enc -q 95 -o " + heic + " " + png, heic));
    ASSERT_TRUE(Make("heif-enc -q 95 -o " + turnedHeic + " " + jpeg, turnedHeic));
    ASSERT_TRUE(Make("ffmpeg -y -i " + png + " -c:v libaom-av1 -still-picture 1 -crf 10 " + avif, avif));
    const std::string svg = (dir / "upright.svg").string();
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>"
                          "<rect width='24' height='16' fill='#f00'/><rect x='24' width='24' height='16' "
                          "fill='#0f0'/><rect y='16' width='24' height='16' fill='#00f'/>"
                          "<rect x='24' y='16' width='24' height='16' fill='#fff'/></svg>";
    struct Case {
        std::string path;
        int maxSide, width, height;
    } cases[] = {
        {heic, 2048, 48, 32},
        {turnedHeic, 2048, 48, 32},
        {avif, 2048, 48, 32},
        {svg, 300, 300, 200}, // a drawing is drawn as large as asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(IsHeifFile(c.path.c_str()) == (c.path != svg));
        DibPtr dib(ReadPictureAtMost(c.path.c_str(), c.maxSide));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biWidth, c.width);
        EXPECT_EQ(dib->biHeight, c.height);
        ExpectUprightQuadrants(dib.get(), 48);
    }
    // The pixel bound holds for them as for every other picture.
    EXPECT_TRUE(ReadHeifPicture(heic.c_str(), 48 * 32).width() == 48);
    EXPECT_TRUE(ReadHeifPicture(heic.c_str(), 48 * 32 - 1).isNull());
    EXPECT_FALSE(ReadPicture(Write("broken.heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                                   0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'})
                                 .c_str()));
    InstallPictureReader();
    const std::vector<std::string> suffixes = PictureFileSuffixes();
    for (const char* suffix : {"heic", "avif", "svg"})
        EXPECT_NE(std::find(suffixes.begin(), suffixes.end(), suffix), suffixes.end()) << suffix;
    SetPictureDecoder(nullptr);
    SetPictureCaptioner(nullptr);
}

// The caption of each mode: the file name; the EXIF date taken of a JPEG
// and of the HEIC made from it; the file's own date without one.
TEST_F(PhoneFormats, CaptionTextPerMode) {
    const std::string dated =
        Write("IMG_0042.jpg", JpegWithOrientation(Quadrants(16, 16), 1, "2021:05:06 07:08:09"));
    const std::string undated = Write("scan.png", Encode(Quadrants(16, 16), "png"));
    const std::string blank =
        Write("blank.jpg", JpegWithOrientation(Quadrants(16, 16), 1, "    :  :     :  :  "));
    const std::string heic = (dir / "phone.heic").string();
    ASSERT_TRUE(Make("heif-enc -q 90 -o " + heic + " " + dated, heic));
    // The undated files were last changed on 3 February 2019, at noon here.
    std::tm noon{};
    noon.tm_year = 119, noon.tm_mon = 1, noon.tm_mday = 3, noon.tm_hour = 12, noon.tm_isdst = -1;
    const timeval when[2] = {{std::mktime(&noon), 0}, {std::mktime(&noon), 0}};
    ASSERT_EQ(utimes(undated.c_str(), when), 0);
    ASSERT_EQ(utimes(blank.c_str(), when), 0);
    struct Case {
        std::string path;
        int mode;
        const char* text;
    } cases[] = {
        {dated, 0, ""},
        {dated, 1, "IMG_0042.jpg"},
        {dated, 2, "2021-05-06"},
        {heic, 2, "2021-05-06"},
        {undated, 2, "2019-02-03"},
        {blank, 2, "2019-02-03"}, // a date left unset is no date
        {undated, 1, "scan.png"},
        {(dir / "gone.png").string(), 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureCaptionText(c.path.c_str(), c.mode), c.text) << c.path << " mode " << c.mode;
}

// A caption is a dark band with light text along the lower edge of the part
// a face shows, and leaves the rest of the picture as it was.
TEST(CaptionPicture, DrawsAlongTheLowerEdgeOfWhatTheFaceShows) {
    int argc = 1;
    char name[] = "test_images_qt";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    TempFile file({}, "pavo_caption");
    for (int fit : {0, 1}) {
        SCOPED_TRACE(fit);
        BITMAPINFOHEADER* grey = NewRgb32Dib(300, 150);
        ASSERT_TRUE(grey);
        std::memset(DibBits(grey), 128, grey->biSizeImage);
        for (uint32_t i = 3; i < grey->biSizeImage; i += 4)
            DibBits(grey)[i] = 0;
        DibPtr dib(CaptionPicture(grey, file.path(), 1, fit));
        ASSERT_TRUE(dib);
        ASSERT_EQ(dib->biWidth, 300);
        ASSERT_EQ(dib->biHeight, 150);
        // Shown: all of it, or the centred 150 x 150 square when cropped.
        const int left = fit ? 75 : 0, right = fit ? 225 : 300;
        int light = 0, dark = 0, changedOutside = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 300; ++x) {
                const int g = PixelFromTop(dib.get(), x, y).g;
                const bool inBand = y >= 120 && x >= left && x < right;
                if (!inBand) changedOutside += g != 128;
                if (inBand) light += g > 180, dark += g < 80;
            }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_GT(light, 50) << "the text";
        EXPECT_GT(dark, 1000) << "the band";
        EXPECT_EQ(DibBits(dib.get())[3], 0) << "the fourth byte is not alpha";
    }
    // No caption asked for, or no text: the very picture comes back.
    BITMAPINFOHEADER* plain = NewRgb32Dib(8, 8);
    EXPECT_EQ(CaptionPicture(plain, file.path(), 0, 0), plain);
    FreeDib(plain);
}

} // namespace
