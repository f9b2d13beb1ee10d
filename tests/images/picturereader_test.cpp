// Face pictures from PNG, JPEG, WebP and GIF files through Qt's reader:
// upright (EXIF orientation), bottom-up in the DIB, see-through as black,
// big photos scaled down smoothly, broken files refused.
#include "platform/picturereader.h"

#include "images/dib.h"
#include "images/faceimage.h"
#include "images/jpegframe.h"
#include "images/picturedecoder.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "tests/images/bmpfixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <atomic>
#include <cstdlib>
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
// turns the pixels instead of writing the tag, so the tag is put in here).
std::vector<uint8_t> JpegWithOrientation(const QImage& stored, uint16_t orientation) {
    std::vector<uint8_t> jpeg = Encode(stored, "jpeg");
    // Reserved up front: growing these small vectors trips a false -Warray-bounds in GCC 12.
    std::vector<uint8_t> tiff;
    tiff.reserve(32);
    tiff.insert(tiff.end(), {'I', 'I', 42, 0, 8, 0, 0, 0});
    Put16(tiff, 1);      // one entry
    Put16(tiff, 0x0112); // Orientation
    Put16(tiff, 3);      // SHORT
    Put32(tiff, 1);
    Put16(tiff, orientation);
    Put16(tiff, 0);
    Put32(tiff, 0); // no next directory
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
