// The backing-store road: clip, copy rows top line first, flush the damage.
#include "platform/backingstore.h"

#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

bool IsXrgb32(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}

// The copy's pixels, top line first, as opaque 0xAARRGGBB words.
void ToOpaqueRgb32(const x11::SurfacePixels& p, const x11::SurfaceCopy& c, uint8_t* out, size_t stride) {
    if (p.depth == 32) {
        // The sizes in locals and the rows unaliased: the compiler keeps
        // them in registers and copies a row in vector steps (through the
        // copy's own fields it would read the width again for every pixel).
        const int32_t w = c.w, h = c.h;
        for (int32_t i = 0; i < h; ++i) {
            const uint32_t* __restrict src = reinterpret_cast<const uint32_t*>(
                p.bits + static_cast<ptrdiff_t>(c.row0 + h - 1 - i) * p.stride + c.x0 * 4);
            uint32_t* __restrict dst = reinterpret_cast<uint32_t*>(out + stride * static_cast<size_t>(i));
            // The fourth byte of a surface pixel is not a colour; the buffer
            // wants it opaque.
            for (int32_t x = 0; x < w; ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
        return;
    }
    // 8-bit indices: their colours in the plain format of a display without
    // an X server, then opaque.
    x11::ConvertRows(p, c.x0, c.row0, c.w, c.h, out, stride);
    for (int32_t i = 0; i < c.h; ++i) {
        auto* dst = reinterpret_cast<uint32_t*>(out + stride * static_cast<size_t>(i));
        for (int32_t x = 0; x < c.w; ++x)
            dst[x] |= 0xFF000000u;
    }
}

} // namespace

bool ClipToDestination(x11::SurfaceCopy& c, int32_t width, int32_t height) {
    if (c.destX < 0) {
        c.x0 -= c.destX;
        c.w += c.destX;
        c.destX = 0;
    }
    if (c.destY < 0) { // the top lines go: the highest rows
        c.h += c.destY;
        c.destY = 0;
    }
    c.w = std::min(c.w, width - c.destX);
    if (c.destY + c.h > height) { // the bottom lines go: the lowest rows
        c.row0 += c.destY + c.h - height;
        c.h = height - c.destY;
    }
    return c.w > 0 && c.h > 0;
}

uint64_t StorePresenter::Present(const x11::SurfacePixels& p, const x11::SurfaceCopy* copies, size_t count) {
    if (!window || !p.bits || count == 0) return 0;
    if (!store) store = std::make_unique<QBackingStore>(window);
    if (store->size() != window->size()) store->resize(window->size());
    const qreal ratio = window->devicePixelRatio();
    // Device rectangles as logical ones, rounded outwards. The compositor
    // takes the whole rounded rectangle as new, and Qt fills a buffer it
    // changes to from the last one outside the damage only: so the copy
    // covers all of it (at a scale of 2 a rectangle starting on an odd
    // row would leave the row above it stale), the surface holding the
    // whole frame.
    damage = QRegion();
    whole.clear();
    for (size_t i = 0; i < count; ++i) {
        x11::SurfaceCopy c = copies[i];
        if (!x11::ClipToSurface(p, c.x0, c.row0, c.w, c.h, c.destX, c.destY)) continue;
        const int left = static_cast<int>(std::floor(c.destX / ratio));
        const int top = static_cast<int>(std::floor(c.destY / ratio));
        const int right = static_cast<int>(std::ceil((c.destX + c.w) / ratio));
        const int bottom = static_cast<int>(std::ceil((c.destY + c.h) / ratio));
        damage += QRect(left, top, right - left, bottom - top);
        const int32_t growLeft = c.destX - static_cast<int32_t>(std::floor(left * ratio));
        const int32_t growUp = c.destY - static_cast<int32_t>(std::floor(top * ratio));
        const int32_t growRight = static_cast<int32_t>(std::ceil(right * ratio)) - (c.destX + c.w);
        const int32_t growDown = static_cast<int32_t>(std::ceil(bottom * ratio)) - (c.destY + c.h);
        // Window line destY shows surface row row0 + h - 1: lines above are
        // higher rows, lines below lower ones.
        c.x0 -= growLeft;
        c.destX -= growLeft;
        c.w += growLeft + std::max(growRight, 0);
        c.destY -= growUp;
        c.row0 -= std::max(growDown, 0);
        c.h += growUp + std::max(growDown, 0);
        if (x11::ClipToSurface(p, c.x0, c.row0, c.w, c.h, c.destX, c.destY)) whole.push_back(c);
    }
    if (damage.isEmpty()) return 0;
    copies = whole.data();
    count = whole.size();
    store->beginPaint(damage);
    QPaintDevice* device = store->paintDevice();
    QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    uint64_t sent = 0;
    if (image) {
        uint8_t* base = image->bits();
        const size_t stride = static_cast<size_t>(image->bytesPerLine());
        const bool direct = IsXrgb32(image->format());
        for (size_t i = 0; i < count; ++i) {
            x11::SurfaceCopy c = copies[i];
            if (!x11::ClipToSurface(p, c.x0, c.row0, c.w, c.h, c.destX, c.destY) ||
                !ClipToDestination(c, image->width(), image->height()))
                continue;
            if (direct) {
                ToOpaqueRgb32(p, c,
                              base + stride * static_cast<size_t>(c.destY) + static_cast<size_t>(c.destX) * 4,
                              stride);
            } else {
                // Another pixel format (a 16-bit X screen): Qt converts.
                if (staging.width() < c.w || staging.height() < c.h)
                    staging = QImage(std::max(c.w, staging.width()), std::max(c.h, staging.height()),
                                     QImage::Format_RGB32);
                ToOpaqueRgb32(p, c, staging.bits(), static_cast<size_t>(staging.bytesPerLine()));
                // Painted through an image of its own over the rectangle, at
                // one device pixel per pixel whatever the window's ratio.
                const int bytes = image->depth() / 8;
                QImage part(base + stride * static_cast<size_t>(c.destY) +
                                static_cast<size_t>(c.destX * bytes),
                            c.w, c.h, static_cast<qsizetype>(stride), image->format());
                QPainter painter(&part);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPoint(0, 0), staging, QRect(0, 0, c.w, c.h));
            }
            sent += static_cast<uint64_t>(c.w) * static_cast<uint64_t>(c.h);
        }
    }
    store->endPaint();
    store->flush(damage);
    return sent;
}
