// True colour through the window system's own buffer of a window: Qt's
// backing store (wl_shm on Wayland; on X, shared memory passed by file
// descriptor where the server takes it, else a plain transfer). Rectangles
// of a surface are copied in as opaque colours and flushed as exactly that
// damage, so only changed pixels travel.
#pragma once

#include "platform/ximage.h"

#include <QBackingStore>
#include <QImage>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QWindow;

// Keeps a copy inside a destination of width x height, moving the source
// along. Window line destY shows surface row row0 + h - 1.
bool ClipToDestination(x11::SurfaceCopy& c, int32_t width, int32_t height);

class StorePresenter {
  public:
    explicit StorePresenter(QWindow* window) : window(window) {}

    // Copies the rectangles (parts outside the surface or the window are not
    // touched) and shows them; answers the pixels copied. The destination is
    // in the window's device pixels.
    uint64_t Present(const x11::SurfacePixels& pixels, const x11::SurfaceCopy* copies, size_t count);

  private:
    QWindow* window;
    std::unique_ptr<QBackingStore> store;
    QImage staging;                      // for buffers that are not 32-bit: grown, never shrunk
    QRegion damage;                      // logical coordinates, as the backing store takes them
    std::vector<x11::SurfaceCopy> whole; // the copies grown to whole logical pixels; kept between frames
};
