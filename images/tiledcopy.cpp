// The owner of a picture's tiled copy.
#include "images/tiledcopy.h"

#include "images/dib.h"
#include "render/tiledimage.h"

TiledCopy::TiledCopy(const BITMAPINFOHEADER* dib) {
    if (!dib) return;
    // The colour table follows the header, whose length is biSize: with 40, it starts at byte 40.
    const auto* colours =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize);
    copy = PlumeMakeTiledImage(dib, DibBits(dib), colours, DibColourCount(dib));
}

TiledCopy& TiledCopy::operator=(TiledCopy&& other) noexcept {
    // Assigning to itself would free the copy being kept.
    if (this != &other) {
        Reset();
        copy = other.copy;
        other.copy = nullptr;
    }
    return *this;
}

void TiledCopy::Reset() {
    PlumeFreeTiledImage(copy);
    // Cleared so that a later Reset, such as the destructor's, cannot free the same copy twice.
    copy = nullptr;
}
