// Caption texts from EXIF (libexif) and file dates, drawn with Qt's fonts.
#include "platform/picturecaption.h"

#include "images/dib.h"
#include "platform/heifreader.h"
#include "platform/picturereader.h"

#include <libexif/exif-data.h>

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

struct ExifFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
using Exif = std::unique_ptr<ExifData, ExifFree>;

Exif FromTiff(const std::string& tiff) {
    if (tiff.size() < 8) return nullptr;
    // libexif wants the APP1 form: "Exif\0\0" before the TIFF header.
    std::string app1("Exif\0\0", 6);
    app1 += tiff;
    return Exif(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(app1.data()),
                                        static_cast<unsigned int>(app1.size())));
}

// The EXIF of a JPEG or HEIF file, or null.
Exif FileExif(const char* fileName) {
    if (IsHeifFile(fileName)) return FromTiff(ReadHeifExif(fileName));
    return Exif(exif_data_new_from_file(fileName));
}

std::string DateTaken(ExifData* exif) {
    if (!exif) return {};
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry) return {};
    char value[64] = {};
    exif_entry_get_value(entry, value, sizeof value);
    return value;
}

// "YYYY:MM:DD ..." as "YYYY-MM-DD"; "" for anything else (an unset date
// is written as blanks or zeros).
std::string DateOfExif(const std::string& text) {
    if (text.size() < 10 || text[4] != ':' || text[7] != ':') return {};
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return {};
    if (text.compare(0, 4, "0000") == 0) return {};
    return text.substr(0, 4) + '-' + text.substr(5, 2) + '-' + text.substr(8, 2);
}

std::string FileDate(const char* fileName) {
    struct stat info;
    if (::stat(fileName, &info) != 0) return {};
    std::tm local{};
    if (!localtime_r(&info.st_mtime, &local)) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The DIB as a QImage: 32-bit rows copied (bottom-up to top-down); other
// depths through Qt's BMP reader.
QImage ImageOfDib(const BITMAPINFOHEADER* dib) {
    const int width = dib->biWidth, height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    if (dib->biBitCount == 32 && dib->biCompression == BI_RGB && dib->biHeight > 0) {
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull()) return {};
        const uint8_t* row = DibBits(dib);
        const uint32_t stride = DibStride(width, 32);
        for (int y = height - 1; y >= 0; --y, row += stride)
            std::memcpy(image.scanLine(y), row, size_t(width) * 4);
        return image;
    }
    const size_t header = DibBits(dib) - reinterpret_cast<const uint8_t*>(dib);
    const size_t total = header + dib->biSizeImage;
    QByteArray file(14, '\0');
    const uint32_t fileSize = uint32_t(14 + total), offset = uint32_t(14 + header);
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(file.data() + 2, &fileSize, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.append(reinterpret_cast<const char*>(dib), qsizetype(total));
    return QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
}

} // namespace

std::string ExifDateTaken(const std::string& tiff) {
    return DateTaken(FromTiff(tiff).get());
}

int ExifOrientation(const std::string& tiff) {
    Exif exif = FromTiff(tiff);
    if (!exif) return 1;
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1) return 1;
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

QImage OrientedByExif(const QImage& image, int orientation) {
    // 2..8: mirrored, turned half, flipped, transposed, turned right,
    // transversed, turned left (to show upright).
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8:
        return image.transformed(QTransform().rotate(-90));
    }
    return image;
}

std::string PictureCaptionText(const char* fileName, int mode) {
    if (mode == 1) {
        const char* slash = std::strrchr(fileName, '/');
        return slash ? slash + 1 : fileName;
    }
    if (mode != 2) return {};
    const std::string taken = DateOfExif(DateTaken(FileExif(fileName).get()));
    return taken.empty() ? FileDate(fileName) : taken;
}

BITMAPINFOHEADER* CaptionPicture(BITMAPINFOHEADER* dib, const char* fileName, int mode, int fit) {
    if (!dib || !QGuiApplication::instance()) return dib;
    const std::string text = PictureCaptionText(fileName, mode);
    if (text.empty()) return dib;
    QImage image = ImageOfDib(dib);
    if (image.isNull()) return dib;
    // The part a face shows: all of it, or the centred square when cropped.
    QRect shown = image.rect();
    if (fit == 1) {
        const int side = std::min(image.width(), image.height());
        shown = QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    // Sized to the part shown, which is what a face draws at its own size:
    // a line of text an eleventh of its height, never below 8 pixels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(8, shown.height() / 11));
    const QFontMetrics metrics(font);
    const int band = std::min(shown.height(), metrics.height() + metrics.height() / 2);
    const QRect strip(shown.left(), shown.bottom() + 1 - band, shown.width(), band);
    const int margin = std::max(2, metrics.height() / 3);
    const QString line = metrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle,
                                            std::max(1, strip.width() - 2 * margin));
    QPainter painter(&image);
    painter.fillRect(strip, QColor(0, 0, 0, 150));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(strip.adjusted(margin, 0, -margin, 0), Qt::AlignCenter, line);
    painter.end();
    BITMAPINFOHEADER* captioned = DibOfImage(image);
    if (!captioned) return dib;
    // The picture keeps its resolution (its shape on a face).
    captioned->biXPelsPerMeter = dib->biXPelsPerMeter;
    captioned->biYPelsPerMeter = dib->biYPelsPerMeter;
    FreeDib(dib);
    return captioned;
}
