// Face pictures through QImageReader: what a picture would cost, counted
// before decoding; decoding from the opened file, given up when asked or
// past its time; orientation, scaling, and the copy into the packed DIB the
// renderer samples.
#include "platform/picturereader.h"

#include "images/dib.h"
#include "images/jpegframe.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The size to decode at: the picture's own, or shrunk with its proportions
// kept so that the long side is maxSide. A quarter turn of the EXIF
// orientation swaps the sides but not which one is long.
QSize DecodeSize(QSize size, int maxSide) {
    const int longSide = std::max(size.width(), size.height());
    if (longSide <= maxSide) return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

int64_t NowMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The opened file as Qt's readers see it. Every decoder asks it for more
// bytes as it goes (JPEG and PNG a few kilobytes at a time); once the
// request is cancelled or past its limits it gives no more, the decoder
// ends at what looks like the end of the file, and the result is dropped.
class PictureDevice : public QFile {
  public:
    explicit PictureDevice(const PictureRequest& r)
        : request(r), cpuStart(NowMs(CLOCK_THREAD_CPUTIME_ID)), wallStart(NowMs(CLOCK_MONOTONIC)) {}
    // Why reading was cut short; kDecoded while it was not.
    PictureOutcome Cut() const { return cut; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (cut == PictureOutcome::kDecoded) {
            if (request.cancel && request.cancel->load(std::memory_order_relaxed))
                cut = PictureOutcome::kCancelled;
            else if (NowMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart > request.cpuLimitMs ||
                     NowMs(CLOCK_MONOTONIC) - wallStart > request.wallLimitMs)
                cut = PictureOutcome::kTimedOut;
        }
        return cut == PictureOutcome::kDecoded ? QFile::readData(data, maxSize) : -1;
    }

  private:
    const PictureRequest& request;
    const int64_t cpuStart, wallStart;
    PictureOutcome cut = PictureOutcome::kDecoded;
};

// The bytes the decoder will hold for a picture stored at `stored` and
// delivered at `wanted`; -1 when that cannot be told before decoding.
int64_t DecodeCost(QImageReader& reader, int fd, QSize stored, QSize wanted) {
    if (reader.format() == "jpeg") {
        JpegFrame frame;
        if (!ReadJpegFrame(fd, frame)) return -1;
        // Qt has libjpeg scale by 1/2, 1/4 or 1/8 to the smallest size at
        // least the one asked for, then scales the rest of the way smoothly.
        const int ratio = std::min(stored.width() / std::max(wanted.width(), 1),
                                   stored.height() / std::max(wanted.height(), 1));
        const int scale = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
        const int64_t out =
            int64_t((frame.width + scale - 1) / scale) * ((frame.height + scale - 1) / scale) * 4;
        return frame.coefficientBytes + out;
    }
    // The other readers decode the whole picture, in the format they report
    // (8 bytes a pixel for 16-bit PNGs); below 32 bits it is widened to 32
    // before scaling (ReadyToScale).
    const QImage::Format format = reader.imageFormat();
    const int64_t bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const int64_t bytes = bits < 32 ? std::max<int64_t>(bits, 1) / 8 + 4 : bits / 8;
    return int64_t(stored.width()) * stored.height() * bytes + int64_t(wanted.width()) * wanted.height() * 8;
}

// Smooth scaling wants a premultiplied (or opaque) 32- or 64-bit picture and
// converts a copy of anything else: a 16-bit PNG would be held twice. The
// conversion between formats of one depth is made in place.
void ReadyToScale(QImage& image) {
    if (image.depth() == 64)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_RGBA64_Premultiplied
                                                : QImage::Format_RGBX64);
    else
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

BITMAPINFOHEADER* ToDib(QImage image) {
    // Premultiplied, so that what is see-through in the file shows black, the
    // colour round every face.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BITMAPINFOHEADER* dib = NewRgb32Dib(image.width(), image.height());
    if (!dib) return nullptr;
    uint8_t* row = DibBits(dib);
    const uint32_t stride = DibStride(image.width(), 32);
    // The file's top line goes last: DIB rows are bottom-up.
    for (int y = image.height() - 1; y >= 0; --y, row += stride) {
        const uint8_t* line = image.constScanLine(y);
        std::memcpy(row, line, size_t(image.width()) * 4);
        for (int x = 0; x < image.width(); ++x)
            row[4 * x + 3] = 0; // the fourth byte is not alpha here
    }
    return dib;
}

} // namespace

BITMAPINFOHEADER* DecodePicture(const PictureRequest& request, PictureOutcome* outcome) {
    PictureOutcome ignored;
    if (!outcome) outcome = &ignored;
    *outcome = PictureOutcome::kUnreadable;
    const int maxSide = std::clamp(request.maxSide, 1, MaxPictureSide);
    if (request.fd < 0 || ::lseek(request.fd, 0, SEEK_SET) != 0) return nullptr;
    PictureDevice device(request);
    // Unbuffered: each read of the decoder reaches readData, which may cut it.
    if (!device.open(request.fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return nullptr;
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    // What the readers allocate themselves, in case a header says less
    // than the decoder then makes.
    reader.setAllocationLimit(int(PictureDecodeBudget >> 20));
    const QSize stored = reader.size();
    QSize wanted;
    if (stored.isValid()) {
        if (stored.width() < request.minSide && stored.height() < request.minSide) {
            *outcome = PictureOutcome::kTooSmall;
            return nullptr;
        }
        wanted = DecodeSize(stored, maxSide);
        const int64_t cost = DecodeCost(reader, request.fd, stored, wanted);
        if (int64_t(stored.width()) * stored.height() > MaxStoredPicturePixels ||
            cost > PictureDecodeBudget) {
            *outcome = PictureOutcome::kOverBudget;
            return nullptr;
        }
        // libjpeg decodes at a half, a quarter or an eighth of the size and
        // so never holds the whole photo. The other readers decode it whole
        // and scale a copy (PNG's included): that is done here, in place.
        if (wanted != stored && reader.format() == "jpeg") reader.setScaledSize(wanted);
    }
    QImage image = reader.read();
    if (device.Cut() != PictureOutcome::kDecoded) {
        *outcome = device.Cut();
        return nullptr;
    }
    if (image.isNull()) return nullptr;
    if (!stored.isValid() && image.width() < request.minSide && image.height() < request.minSide) {
        *outcome = PictureOutcome::kTooSmall;
        return nullptr;
    }
    wanted = DecodeSize(image.size(), maxSide);
    if (wanted != image.size()) {
        ReadyToScale(image);
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    BITMAPINFOHEADER* dib = ToDib(std::move(image));
    if (dib) *outcome = PictureOutcome::kDecoded;
    return dib;
}

BITMAPINFOHEADER* ReadPicture(const char* fileName) {
    return DecodeNamedPicture(&DecodePicture, fileName);
}

void InstallPictureReader() {
    std::vector<std::string> suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes.push_back(format.toLower().toStdString());
    SetPictureDecoder(&DecodePicture, std::move(suffixes));
}
