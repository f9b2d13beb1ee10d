// The QPainter surface: each face is a polygon fill, pictures a projective
// texture brush, brightness a translucent black over the picture.
#include "tools/qpainterregion.h"

#include "images/dib.h"
#include "render/context.h"
#include "render/state.h"

#include <QBrush>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// A face blended at transparency amount 64 keeps 191/255 of its own colour.
constexpr double kSeeThroughOpacity = 191.0 / 255.0;

double Clamp01(double b) {
    return !(b > 0.0) ? 0.0 : b > 1.0 ? 1.0 : b;
}

// The picture's pixels as QImage rows in stored order, so texel (0, 0) is
// QImage (0, 0) just as in the renderer's sampling.
QImage ConvertDib(const BITMAPINFOHEADER* h) {
    const int w = h->biWidth, rows = std::abs(h->biHeight);
    QImage img(w, rows, QImage::Format_RGB32);
    if (img.isNull()) return img;
    const uint8_t* bits = DibBits(h);
    const uint32_t stride = DibStride(w, h->biBitCount);
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = bits + static_cast<size_t>(r) * stride;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int x = 0; x < w; ++x) {
            switch (h->biBitCount) {
            case 1:
            case 4:
            case 8: {
                const int bpp = h->biBitCount, perByte = 8 / bpp;
                const int shift = 8 - bpp * (x % perByte + 1);
                const RGBQUAD q = table[(src[x / perByte] >> shift) & ((1 << bpp) - 1)];
                dst[x] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
                break;
            }
            case 16: {
                const int v = src[2 * x] | src[2 * x + 1] << 8;
                dst[x] = qRgb(FiveBitsScaled(v >> 10), FiveBitsScaled(v >> 5), FiveBitsScaled(v));
                break;
            }
            case 24:
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            default:
                dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
                break;
            }
        }
    }
    return img;
}

// The header's size and depth and 64 bytes spread over the pixels, mixed
// (FNV-1a): cheap beside a fill, and two photographs differ in it.
uint64_t Fingerprint(const BITMAPINFOHEADER* h) {
    uint64_t v = 14695981039346656037ull;
    auto mix = [&v](uint64_t x) {
        for (int i = 0; i < 8; ++i) {
            v ^= (x >> (8 * i)) & 0xFF;
            v *= 1099511628211ull;
        }
    };
    mix(static_cast<uint32_t>(h->biWidth));
    mix(static_cast<uint32_t>(h->biHeight));
    mix(h->biBitCount);
    const uint8_t* bits = DibBits(h);
    const size_t bytes = static_cast<size_t>(DibStride(h->biWidth, h->biBitCount)) *
                         static_cast<size_t>(std::abs(h->biHeight));
    for (size_t i = 0; bytes && i < 64; ++i)
        mix(bits[i * (bytes - 1) / 63]);
    return v;
}

} // namespace

QPainterRegion::QPainterRegion(int32_t transparency_) : MemoryRegion(transparency_, 32) {}

QPainterRegion::~QPainterRegion() {
    if (painter) painter->end();
}

int QPainterRegion::Create(RegionWindow* window_, const Rect& clientRect) {
    if (!MemoryRegion::Create(window_, clientRect)) return 0;
    target = QImage(static_cast<uchar*>(bits), rect.right, rect.bottom, static_cast<qsizetype>(Stride()),
                    QImage::Format_RGB32);
    return target.isNull() ? 0 : 1;
}

void QPainterRegion::BeginDraw() {
    MemoryRegion::BeginDraw(); // the erase and the changed box are the renderer's
    PlumeEndBatch();           // drawn at once, in order with QPainter's fills
    painter = std::make_unique<QPainter>(&target);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
}

void QPainterRegion::EndDraw() {
    if (painter) painter->end();
    painter.reset();
}

QPointF QPainterRegion::ToPixels(PlumePoint p) const {
    return {p.x / 65536.0 + rect.right / 2.0, p.y / 65536.0 + rect.bottom / 2.0};
}

const QImage& QPainterRegion::Picture(const BITMAPINFOHEADER* image) {
    // A picture freed and another made at its address (a folder's turn)
    // must not find the first one's copy: the address is checked against
    // the picture's size and a sample of its bytes.
    const uint64_t print = Fingerprint(image);
    auto it = pictures.find(image);
    if (it != pictures.end() && it->second.print == print) return it->second.image;
    if (it == pictures.end() && pictures.size() >= kMaxPictures) pictures.clear();
    Converted& c = pictures[image];
    c.image = ConvertDib(image);
    c.print = print;
    return c.image;
}

void QPainterRegion::SetColour(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t, double brightness,
                               int32_t transparencyArg) {
    const double b = Clamp01(brightness);
    pictureFill = false;
    seeThrough = transparency && transparencyArg;
    colour = QColor(static_cast<int>(c0 * b), static_cast<int>(c1 * b), static_cast<int>(c2 * b));
}

void QPainterRegion::SetBitmapFill(const FacePicture& image, PlumePoint p1, PlumePoint p2, PlumePoint p3,
                                   PlumePoint p4, double brightness, int32_t fillMode,
                                   int32_t transparencyArg, int32_t) {
    if (!image.dib) return;
    const double b = Clamp01(brightness);
    pictureFill = true;
    seeThrough = transparency && transparencyArg;
    picture = &Picture(image.dib);
    pictureQuad = QPolygonF({ToPixels(p1), ToPixels(p2), ToPixels(p4), ToPixels(p3)});
    border = (fillMode & 0xFF) == 1;
    const int g = static_cast<int>(b * 255.0);
    grey = QColor(g, g, g);
    darken = 255 - static_cast<int>(b * 255.0);
}

void QPainterRegion::FillQuad(PlumePoint p1, PlumePoint p2, PlumePoint p3, PlumePoint p4) {
    if (!painter) return;
    const QPolygonF face({ToPixels(p1), ToPixels(p2), ToPixels(p3), ToPixels(p4)});
    painter->setOpacity(seeThrough ? kSeeThroughOpacity : 1.0);
    if (!pictureFill) {
        painter->setBrush(colour);
        painter->drawPolygon(face);
    } else if (picture && !picture->isNull()) {
        QTransform map;
        const double w = picture->width(), h = picture->height();
        const QPolygonF whole({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
        if (QTransform::quadToQuad(whole, pictureQuad, map)) {
            QPolygonF shown = face;
            if (border) {
                painter->setBrush(grey);
                painter->drawPolygon(face);
                shown = face.intersected(pictureQuad);
            }
            QBrush texture(*picture);
            texture.setTransform(map);
            painter->setBrush(texture);
            painter->drawPolygon(shown);
            if (darken > 0) {
                painter->setBrush(QColor(0, 0, 0, darken));
                painter->drawPolygon(shown);
            }
        }
    }
    // The scene reads what it drew from the renderer's changed box.
    const QRectF box = face.boundingRect();
    const int x0 = std::max(0, static_cast<int>(std::floor(box.left())));
    const int y0 = std::max(0, static_cast<int>(std::floor(box.top())));
    const int x1 = std::min(rect.right, static_cast<int>(std::ceil(box.right())));
    const int y1 = std::min(rect.bottom, static_cast<int>(std::ceil(box.bottom())));
    if (x0 < x1 && y0 < y1) ExtendChangedRect(PlumeCurrentState(), x0, y0, x1, y1);
}
