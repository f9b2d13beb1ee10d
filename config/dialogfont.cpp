// Dialog font, base units and icon.
#include "config/dialogfont.h"

#include "images/dib.h"
#include "images/faceimage.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <QFontMetrics>
#include <QStringList>

QFont TemplateFont(const QFont& desktop) {
    QFont f = desktop;
    // Qt tries the families in this order and takes the first that is installed. The desktop's own
    // family stands last, so a system with none of the others keeps the face it had.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                   desktop.family()});
    return f;
}

DialogBaseUnits FontBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The sum over 26 is twice the mean width of the 52 letters, so adding 1 and halving rounds
    // that mean: 338 pixels give 13, then 7, for a mean of 6.5.
    return {(letters / 26 + 1) / 2, fm.height()};
}

QIcon ProgramIcon() {
    const BITMAPINFOHEADER* dib = GetDefaultDib();
    if (!dib) return {};
    // A packed DIB is a bitmap file without its 14-byte file header.
    const uint32_t bitsOffset = static_cast<uint32_t>(DibBits(dib) - reinterpret_cast<const uint8_t*>(dib));
    const uint32_t size =
        bitsOffset + DibStride(dib->biWidth, dib->biBitCount) *
                         static_cast<uint32_t>(dib->biHeight < 0 ? -dib->biHeight : dib->biHeight);
    QByteArray file;
    file.reserve(14 + int(size));
    // Both fields count from the start of the file, hence the 14 added to each. With a 40-byte
    // header and 16 colours, bitsOffset is 104 and the stored offset 118.
    const uint32_t fileSize = 14 + size, offset = 14 + bitsOffset;
    file.append("BM", 2);
    file.append(reinterpret_cast<const char*>(&fileSize), 4);
    file.append(4, '\0');
    file.append(reinterpret_cast<const char*>(&offset), 4);
    file.append(reinterpret_cast<const char*>(dib), int(size));
    QImage image;
    if (!image.loadFromData(file, "BMP")) return {};
    return QIcon(QPixmap::fromImage(image));
}
