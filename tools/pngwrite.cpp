// PNG output of a surface: its rows flipped to top-down for QImage.
#include "tools/pngwrite.h"

#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <QImage>
#include <QString>

#include <cstring>

bool WriteSurfacePng(const MemoryRegion& surface, const std::string& path) {
    const int w = surface.GetRect()->right, h = surface.GetRect()->bottom;
    const bool palettised = surface.Depth() == 8;
    QImage image(w, h, palettised ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull()) return false;
    if (palettised) {
        QList<QRgb> table;
        for (const PALETTEENTRY& e : SharedPalette.palPalEntry)
            table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
        image.setColorTable(table);
    }
    const auto* bits = static_cast<const uint8_t*>(surface.bits);
    const size_t rowBytes = static_cast<size_t>(w) * (palettised ? 1 : 4);
    for (int row = 0; row < h; ++row) {
        uchar* line = image.scanLine(h - 1 - row);
        std::memcpy(line, bits + static_cast<size_t>(row) * surface.Stride(), rowBytes);
        if (!palettised) // the fourth byte is not part of the picture
            for (int x = 0; x < w; ++x)
                line[x * 4 + 3] = 0xFF;
    }
    return image.save(QString::fromStdString(path), "PNG");
}
