// Face pictures from PNG, JPEG, WebP and GIF files through Qt's reader:
// upright (EXIF orientation), bottom-up in the DIB, see-through as black,
// big photos scaled down smoothly, broken files refused.
#include "platform/picturereader.h"

#include "platform/heifreader.h"
#include "platform/picturecaption.h"

#include "images/dib.h"
#include "images/faceimage.h"
#include "images/jpegframe.h"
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

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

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

// The named file decoded at most maxSide on its long side, as a folder does.
DibPtr DecodeAt(const std::string& path, int maxSide) {
    PictureRequest request;
    request.fd = OpenPictureFile(path.c_str());
    request.fileName = path.c_str();
    request.maxSide = maxSide;
    DibPtr dib(DecodePicture(request, nullptr));
    if (request.fd >= 0) ::close(request.fd);
    return dib;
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
        DibPtr dib(DecodeAt(c.path, c.maxSide));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biWidth, c.width);
        EXPECT_EQ(dib->biHeight, c.height);
        ExpectUprightQuadrants(dib.get(), 48);
    }
    // The bounds of every other picture hold for them: too small to want,
    // and claiming more pixels than any photo has.
    std::string bytes;
    {
        std::ifstream in(heic, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    PictureOutcome outcome;
    EXPECT_EQ(DecodeHeif(bytes, 0, &outcome).size(), QSize(48, 32));
    EXPECT_EQ(outcome, PictureOutcome::kDecoded);
    EXPECT_TRUE(DecodeHeif(bytes, 49, &outcome).isNull());
    EXPECT_EQ(outcome, PictureOutcome::kTooSmall);
    // A square picture (no clean aperture cuts its size) claiming 30000 x 30000
    // in its size properties: refused before decoding.
    const std::string square = Write("square.png", Encode(Quadrants(64, 64), "png"));
    const std::string squareHeic = (dir / "square.heic").string();
    ASSERT_TRUE(Make("heif-enc -q 50 -o " + squareHeic + " " + square, squareHeic));
    {
        std::ifstream in(squareHeic, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t patched = 0;
    for (size_t at = bytes.find("ispe"); at != std::string::npos; at = bytes.find("ispe", at + 4), ++patched)
        for (int i = 0; i < 2; ++i) // big-endian, after the box's version and flags
            bytes.replace(at + 8 + 4 * i, 4, std::string("\0\0\x75\x30", 4));
    ASSERT_GT(patched, 0u);
    EXPECT_TRUE(DecodeHeif(bytes, 0, &outcome).isNull());
    EXPECT_EQ(outcome, PictureOutcome::kOverBudget);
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

// The segments of a JPEG file, each from its marker to the next one (a scan
// with its entropy-coded data).
std::vector<std::vector<uint8_t>> Segments(const std::vector<uint8_t>& jpeg) {
    std::vector<std::vector<uint8_t>> segments;
    size_t at = 0;
    while (at + 1 < jpeg.size()) {
        size_t end = at + 2;
        const uint8_t code = jpeg[at + 1];
        if (code != 0xD8 && code != 0xD9) end += jpeg[at + 2] << 8 | jpeg[at + 3];
        if (code == 0xDA) // entropy-coded data runs to a marker that is not a stuffed 0 or a restart
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
                ++end;
        segments.emplace_back(jpeg.begin() + long(at), jpeg.begin() + long(std::min(end, jpeg.size())));
        at = end;
    }
    return segments;
}

// A flat grey progressive JPEG whose smallest scan is repeated `repeats`
// times before its end: a small file that costs a decoder a pass over every
// block per copy.
std::vector<uint8_t> ScanBomb(int side, int repeats) {
    QImage flat(side, side, QImage::Format_Grayscale8);
    flat.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(flat));
    const std::vector<std::vector<uint8_t>> segments =
        Segments(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::vector<uint8_t>* smallest = nullptr;
    for (const std::vector<uint8_t>& segment : segments)
        if (segment[1] == 0xDA && (!smallest || segment.size() < smallest->size())) smallest = &segment;
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < segments.size(); ++i)
        out.insert(out.end(), segments[i].begin(), segments[i].end());
    for (int i = 0; i < repeats; ++i)
        out.insert(out.end(), smallest->begin(), smallest->end());
    out.insert(out.end(), segments.back().begin(), segments.back().end());
    return out;
}

// Decodes bytes as the folder does, from the opened file.
DibPtr Decode(const std::vector<uint8_t>& bytes, PictureRequest request, PictureOutcome& outcome) {
    TempFile file(bytes, "pavo_request");
    request.fd = OpenPictureFile(file.path());
    EXPECT_GE(request.fd, 0);
    DibPtr dib(DecodePicture(request, &outcome));
    ::close(request.fd);
    return dib;
}

// Thousands of scans of a 2048 x 2048 grey picture take seconds; the decode
// is given up at its limit, or as soon as it is cancelled, and gives nothing.
TEST(DecodePicture, ARepeatedScanIsCutAtTheTimeLimitOrWhenCancelled) {
    const std::vector<uint8_t> bomb = ScanBomb(2048, 6000);
    struct Case {
        const char* what;
        int cpuLimitMs, wallLimitMs;
        bool cancelled;
        PictureOutcome outcome;
    } cases[] = {
        {"thread time", 150, PictureWallLimitMs, false, PictureOutcome::kTimedOut},
        {"time in all", PictureCpuLimitMs, 150, false, PictureOutcome::kTimedOut},
        {"cancelled", PictureCpuLimitMs, PictureWallLimitMs, true, PictureOutcome::kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::atomic<bool> cancel{c.cancelled};
        PictureRequest request;
        request.cpuLimitMs = c.cpuLimitMs;
        request.wallLimitMs = c.wallLimitMs;
        request.cancel = &cancel;
        PictureOutcome outcome;
        EXPECT_FALSE(Decode(bomb, request, outcome));
        EXPECT_EQ(outcome, c.outcome);
    }
    // The same picture without its repeats decodes.
    PictureOutcome outcome;
    DibPtr plain = Decode(ScanBomb(2048, 0), PictureRequest{}, outcome);
    ASSERT_TRUE(plain);
    EXPECT_EQ(outcome, PictureOutcome::kDecoded);
    EXPECT_NEAR(PixelFromTop(plain.get(), 7, 7).g, 128, 2);
}

// What a JPEG will cost is read from its markers: a progressive file holds
// 2 bytes for every sample of the whole picture while it decodes, whatever
// size it is decoded at; a baseline one only a row of blocks.
TEST(DecodePicture, JpegsThatWouldHoldMoreThanTheBudgetAreRefusedBeforeDecoding) {
    const auto jpeg = [](bool progressive, bool grey) {
        QImage image = Quadrants(16, 16);
        if (grey) image = image.convertToFormat(QImage::Format_Grayscale8);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(95);
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(image));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // The frame header (SOFn) rewritten to claim another size.
    const auto claim = [](std::vector<uint8_t> file, int width, int height) {
        size_t sof = 2;
        while (sof + 9 < file.size() && !(file[sof + 1] == 0xC0 || file[sof + 1] == 0xC2))
            sof += 2 + (file[sof + 2] << 8 | file[sof + 3]);
        EXPECT_LT(sof + 9, file.size());
        file[sof + 5] = uint8_t(height >> 8), file[sof + 6] = uint8_t(height);
        file[sof + 7] = uint8_t(width >> 8), file[sof + 8] = uint8_t(width);
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int64_t coefficientBytes;
        bool refused;
    } cases[] = {
        // 2048 x 1024 blocks of 128 bytes: 256 MiB, and three times that in colour.
        {"16384 x 8192 grey progressive", claim(jpeg(true, true), 16384, 8192), int64_t(256) << 20, true},
        {"16384 x 8192 colour progressive", claim(jpeg(true, false), 16384, 8192), -1, true},
        {"16384 x 8192 grey baseline", claim(jpeg(false, true), 16384, 8192), 0, false},
        {"8000 x 6000 grey progressive", claim(jpeg(true, true), 8000, 6000), int64_t(1000 * 750) * 128,
         false},
        {"16 x 16 grey progressive", jpeg(true, true), 2 * 2 * 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.file, "pavo_frame");
        const int fd = OpenPictureFile(file.path());
        JpegFrame frame;
        ASSERT_TRUE(ReadJpegFrame(fd, frame));
        ::close(fd);
        if (c.coefficientBytes >= 0) {
            EXPECT_EQ(frame.coefficientBytes, c.coefficientBytes);
        }
        PictureOutcome outcome;
        Decode(c.file, PictureRequest{}, outcome);
        EXPECT_EQ(outcome == PictureOutcome::kOverBudget, c.refused);
    }
    const std::vector<uint8_t> notJpeg = Encode(Quadrants(16, 16), "png");
    TempFile png(notJpeg, "pavo_frame");
    const int fd = OpenPictureFile(png.path());
    JpegFrame frame;
    EXPECT_FALSE(ReadJpegFrame(fd, frame));
    ::close(fd);
}

TEST(DecodePicture, PicturesBelowTheSmallestSideOnBothSidesAreTooSmall) {
    struct Case {
        int width, height;
        PictureOutcome outcome;
    } cases[] = {
        {64, 64, PictureOutcome::kTooSmall},
        {127, 127, PictureOutcome::kTooSmall},
        {128, 16, PictureOutcome::kDecoded},
        {16, 300, PictureOutcome::kDecoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        PictureRequest request;
        request.minSide = 128;
        PictureOutcome outcome;
        DibPtr dib = Decode(Encode(Quadrants(c.width, c.height), "png"), request, outcome);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(bool(dib), c.outcome == PictureOutcome::kDecoded);
    }
}

// Names are bytes: a Latin-1 name (no UTF-8) opens in every format.
TEST(DecodePicture, NamesThatAreNotUtf8OpenInEveryFormat) {
    SetDefaultDib(LoadDibResource(IDB_LOGO));
    InstallPictureReader();
    const std::string dir = testing::TempDir() + "pavo_latin1_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    BmpLayout bitmap;
    bitmap.pixels = Sequence(16);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"png", Encode(Quadrants(24, 16), "png")},
        {"webp", Encode(Quadrants(24, 16), "webp", 100)},
        {"jpg", Encode(Quadrants(24, 16), "jpeg")},
        {"bmp", MakeBmp(bitmap)},
    };
    for (const auto& [suffix, bytes] : files) {
        SCOPED_TRACE(suffix);
        const std::string name = dir + "/caf\xe9." + suffix;
        std::FILE* out = std::fopen(name.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        FaceImage* face = LoadFaceImage(name);
        EXPECT_TRUE(face);
        std::remove(name.c_str());
    }
    ::rmdir(dir.c_str());
    DeleteAllImages();
    SetPictureDecoder(nullptr);
}

// A FIFO (or a device) is refused at the open, which does not wait for a
// writer, and never reaches a decoder.
TEST(DecodePicture, OnlyRegularFilesOpenAndNoneWaits) {
    const std::string fifo = testing::TempDir() + "pavo_fifo_" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OpenPictureFile(fifo.c_str()), -1);
    EXPECT_FALSE(ReadPicture(fifo.c_str()));
    std::remove(fifo.c_str());
    EXPECT_EQ(OpenPictureFile("/dev/zero"), -1);
    EXPECT_EQ(OpenPictureFile(testing::TempDir().c_str()), -1);
}

} // namespace
