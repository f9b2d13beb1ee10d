// Tiled copies by picture: a map from packed DIB to its copy under one lock.
#include "images/tiledcopy.h"

#include "images/dib.h"
#include "render/tiledimage.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex CopiesLock;
std::unordered_map<const BITMAPINFOHEADER*, PlumeTiledImage*>& Copies() {
    static auto* copies = new std::unordered_map<const BITMAPINFOHEADER*, PlumeTiledImage*>;
    return *copies;
}

} // namespace

void AttachTiledCopy(const BITMAPINFOHEADER* dib) {
    if (!dib) return;
    {
        std::lock_guard<std::mutex> hold(CopiesLock);
        if (Copies().count(dib)) return;
    }
    const auto* colours =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize);
    PlumeTiledImage* copy = PlumeMakeTiledImage(dib, DibBits(dib), colours, DibColourCount(dib));
    if (!copy) return;
    std::lock_guard<std::mutex> hold(CopiesLock);
    if (!Copies().emplace(dib, copy).second) PlumeFreeTiledImage(copy);
}

const PlumeTiledImage* TiledCopyOf(const BITMAPINFOHEADER* dib) {
    std::lock_guard<std::mutex> hold(CopiesLock);
    const auto found = Copies().find(dib);
    return found == Copies().end() ? nullptr : found->second;
}

void DetachTiledCopy(const BITMAPINFOHEADER* dib) {
    PlumeTiledImage* copy = nullptr;
    {
        std::lock_guard<std::mutex> hold(CopiesLock);
        const auto found = Copies().find(dib);
        if (found == Copies().end()) return;
        copy = found->second;
        Copies().erase(found);
    }
    PlumeFreeTiledImage(copy);
}
