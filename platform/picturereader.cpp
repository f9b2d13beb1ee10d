// Face pictures through QImageReader: decoding, orientation, scaling, and the
// copy into the packed DIB the renderer samples.
#include "platform/picturereader.h"

#include "images/dib.h"
#include "images/picturedecoder.h"
#include "platform/heifreader.h"
#include "platform/picturecaption.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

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

// Drawings have no size of their own worth keeping: they are drawn as large
// as a face shows them.
bool IsDrawing(const QByteArray& format) {
    return format == "svg" || format == "svgz";
}

// The endings of the HEIF family libheif reads.
constexpr const char* kHeifSuffixes[] = {"heic", "heif", "hif", "avif"};

} // namespace

BITMAPINFOHEADER* ReadPicture(const char* fileName) {
    return ReadPictureAtMost(fileName, MaxPictureSide);
}

BITMAPINFOHEADER* ReadPictureAtMost(const char* fileName, int maxSide) {
    maxSide = std::clamp(maxSide, 1, MaxPictureSide);
    QImage image;
    if (IsHeifFile(fileName)) {
        image = ReadHeifPicture(fileName, MaxStoredPicturePixels);
    } else {
        QImageReader reader(QFile::decodeName(fileName));
        reader.setAutoTransform(true);
        const QSize stored = reader.size();
        if (stored.isValid() && int64_t(stored.width()) * stored.height() > MaxStoredPicturePixels)
            return nullptr;
        if (stored.isValid() && IsDrawing(reader.format())) {
            reader.setScaledSize(
                stored.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        } else if (stored.isValid()) {
            // Readers that can decode at a smaller size (JPEG) then never hold
            // the whole photo; the others are scaled smoothly by QImageReader.
            const QSize wanted = DecodeSize(stored, maxSide);
            if (wanted != stored) reader.setScaledSize(wanted);
        }
        image = reader.read();
    }
    if (image.isNull()) return nullptr;
    const QSize wanted = DecodeSize(image.size(), maxSide);
    if (wanted != image.size()) image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return DibOfImage(std::move(image));
}

BITMAPINFOHEADER* DibOfImage(QImage image) {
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

void InstallPictureReader() {
    std::vector<std::string> suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes.push_back(format.toLower().toStdString());
    for (const char* heif : kHeifSuffixes)
        if (std::find(suffixes.begin(), suffixes.end(), heif) == suffixes.end()) suffixes.push_back(heif);
    SetPictureDecoder(&ReadPictureAtMost, std::move(suffixes));
    SetPictureCaptioner(&CaptionPicture);
}
