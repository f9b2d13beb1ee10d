// Rectangle copies to X windows: MIT-SHM from a stage the rows are copied
// into top-down, or PutImage of rows converted into the screen's format, in
// bands that fit the server's request size.
#include "platform/ximage.h"

#include "platform/x11.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace x11 {
namespace {

bool ShmAvailable(xcb_connection_t* c) {
    static int known = -1; // asked once per run
    if (known < 0) {
        // A request of an extension the server lacks ends the connection:
        // ask whether it is there first.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
        if (!ext || !ext->present) {
            known = 0;
            return false;
        }
        xcb_generic_error_t* error = nullptr;
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), &error);
        known = v != nullptr;
        std::free(v);
        std::free(error);
    }
    return known == 1;
}

// One graphics context for all our windows: they share the root's depth and
// screen. Graphics exposures off: a PutImage never needs them.
uint32_t SharedGc(xcb_connection_t* c) {
    static uint32_t gc = 0;
    if (!gc) {
        gc = xcb_generate_id(c);
        const uint32_t off = 0;
        xcb_create_gc(c, gc, RootWindow(), XCB_GC_GRAPHICS_EXPOSURES, &off);
    }
    return gc;
}

struct Channel {
    int shift = 0, bits = 0;
};
Channel FromMask(uint32_t mask) {
    Channel ch;
    if (!mask) return ch;
    while (!(mask & 1)) {
        mask >>= 1;
        ++ch.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++ch.bits;
    }
    return ch;
}

struct Channels {
    explicit Channels(const PixelFormat& f)
        : r(FromMask(f.redMask)), g(FromMask(f.greenMask)), b(FromMask(f.blueMask)) {}
    Channel r, g, b;
};

uint32_t Compose(const Channels& c, uint32_t r, uint32_t g, uint32_t b) {
    auto put = [](uint32_t v, Channel ch) -> uint32_t {
        if (ch.bits == 0) return 0;
        return ch.bits >= 8 ? v << (ch.shift + ch.bits - 8) : (v >> (8 - ch.bits)) << ch.shift;
    };
    return put(r, c.r) | put(g, c.g) | put(b, c.b);
}

void StorePixel(uint8_t* out, uint32_t value, int bytes, bool lsbFirst) {
    for (int i = 0; i < bytes; ++i)
        out[lsbFirst ? i : bytes - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
}

// Converts one row segment into the screen format.
void ConvertRow(const SurfacePixels& p, const PixelFormat& f, const uint8_t* src, int32_t w, uint8_t* out) {
    const int bytes = f.bitsPerPixel / 8;
    if (p.depth == 8) {
        if (!f.trueColour || !p.palette) { // indices into the window's colour map
            if (bytes == 1) {
                std::memcpy(out, src, static_cast<size_t>(w));
                return;
            }
            for (int32_t x = 0; x < w; ++x)
                StorePixel(out + x * bytes, src[x], bytes, f.lsbFirst);
            return;
        }
        if (bytes == 4 && f.lsbFirst) {
            auto* o = reinterpret_cast<uint32_t*>(out);
            for (int32_t x = 0; x < w; ++x)
                o[x] = p.palette->pixel[src[x]];
            return;
        }
        for (int32_t x = 0; x < w; ++x)
            StorePixel(out + x * bytes, p.palette->pixel[src[x]], bytes, f.lsbFirst);
        return;
    }
    if (f.IsBgrx32()) {
        std::memcpy(out, src, static_cast<size_t>(w) * 4);
        return;
    }
    const Channels channels(f);
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* s = src + x * 4;
        StorePixel(out + x * bytes, Compose(channels, s[2], s[1], s[0]), bytes, f.lsbFirst);
    }
}

// Rows staged top-down, one request a rectangle. A surface's own segment
// holds its rows bottom-up, which X takes only a row at a time, and at 4K a
// server copying thousands of one-row images a frame costs more than the
// drawing. The stage is filled from its start on; one frame's rectangles
// fit in it, so the server reads a frame's rows while the next one is drawn
// (the surface itself is never read by the server), and the wait for the
// server comes only when the stage starts over.
struct Stage {
    xcb_connection_t* connection = nullptr;
    std::unique_ptr<SharedMemory> memory;
    size_t used = 0;
    size_t refused = 0; // the size the server last refused: not asked again every frame
};

Stage& TheStage() {
    // Never destroyed: at exit the connection may be gone before it, and the
    // segment, already marked for removal, goes with the process.
    static Stage* stage = new Stage;
    return *stage;
}

} // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(size_t bytes) {
    xcb_connection_t* c = Connection();
    if (!c || bytes == 0 || !ShmAvailable(c)) return nullptr;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    std::unique_ptr<SharedMemory> m(new SharedMemory);
    m->data = static_cast<uint8_t*>(addr);
    m->size = bytes;
    m->segment = xcb_generate_id(c);
    // A server on another machine cannot attach: the checked request tells.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, m->segment, id, 1));
    // Marked for removal at once: the segment goes when both sides detach,
    // even if this process is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        m->segment = 0;
        return nullptr;
    }
    std::memset(m->data, 0, bytes);
    return m;
}

SharedMemory::~SharedMemory() {
    if (xcb_connection_t* c = Connection(); c && segment) {
        xcb_shm_detach(c, segment);
        // The server may still be reading the last rows.
        Sync();
    }
    if (data) shmdt(data);
}

void BuildPaletteMap(const uint8_t (*rgb)[3], PaletteMap* out) {
    const PixelFormat& f = ScreenFormat();
    const Channels channels(f);
    for (int i = 0; i < 256; ++i)
        out->pixel[i] =
            f.trueColour ? Compose(channels, rgb[i][0], rgb[i][1], rgb[i][2]) : static_cast<uint32_t>(i);
}

bool CanShareDirectly(int32_t depth) {
    const PixelFormat& f = ScreenFormat();
    if (depth == 32) return f.IsBgrx32();
    return depth == 8 && !f.trueColour && f.bitsPerPixel == 8;
}

bool ScreenHasColourMap() {
    return !ScreenFormat().trueColour;
}

bool ClipToSurface(const SurfacePixels& p, int32_t& x0, int32_t& row0, int32_t& w, int32_t& h, int32_t& destX,
                   int32_t& destY) {
    if (!p.bits) return false;
    if (x0 < 0) {
        destX -= x0;
        w += x0;
        x0 = 0;
    }
    if (row0 < 0) {
        h += row0;
        row0 = 0;
    }
    w = std::min(w, p.width - x0);
    if (row0 + h > p.height) {
        destY += row0 + h - p.height;
        h = p.height - row0;
    }
    return w > 0 && h > 0;
}

void ConvertRows(const SurfacePixels& p, int32_t x0, int32_t row0, int32_t w, int32_t h, uint8_t* out,
                 size_t outStride) {
    const PixelFormat& f = ScreenFormat();
    const int bytesPerPixel = p.depth / 8;
    for (int32_t i = 0; i < h; ++i) {
        const int32_t row = row0 + h - 1 - i; // top line first
        ConvertRow(p, f, p.bits + static_cast<ptrdiff_t>(row) * p.stride + x0 * bytesPerPixel, w,
                   out + outStride * static_cast<size_t>(i));
    }
}

uint64_t PutRect(uint32_t window, const SurfacePixels& p, int32_t x0, int32_t row0, int32_t w, int32_t h,
                 int32_t destX, int32_t destY) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return 0;
    // Stay inside the surface: the caller's rectangle may be widened past it.
    if (!ClipToSurface(p, x0, row0, w, h, destX, destY)) return 0;
    const PixelFormat& f = ScreenFormat();
    const uint32_t gc = SharedGc(c);
    const int bytesPerPixel = p.depth / 8;

    if (p.shared && CanShareDirectly(p.depth)) {
        const size_t rowBytes = (static_cast<size_t>(w) * bytesPerPixel + 3) & ~size_t{3};
        const size_t bytes = rowBytes * static_cast<size_t>(h);
        Stage& stage = TheStage();
        // Room for a whole surface, so a frame's rectangles rarely wait.
        const size_t wanted =
            std::max(bytes, static_cast<size_t>(p.stride) * static_cast<size_t>(p.height)) + 64 * 1024;
        if (stage.connection != c) {
            if (stage.memory) stage.memory->ForgetServer(); // attached by a connection that is gone
            stage = {c, nullptr, 0, 0};
        }
        if ((!stage.memory || stage.memory->Size() < bytes) && (!stage.refused || wanted < stage.refused)) {
            stage.memory.reset();
            stage.memory = SharedMemory::Create(wanted);
            stage.used = 0;
            stage.refused = stage.memory ? 0 : wanted;
        }
        if (stage.memory) {
            if (stage.used + bytes > stage.memory->Size()) {
                Sync(); // the server has read everything staged before
                stage.used = 0;
            }
            uint8_t* out = stage.memory->Data() + stage.used;
            for (int32_t i = 0; i < h; ++i) {
                const int32_t row = row0 + h - 1 - i; // top of the block first
                std::memcpy(out + rowBytes * static_cast<size_t>(i),
                            p.bits + static_cast<ptrdiff_t>(row) * p.stride + x0 * bytesPerPixel,
                            static_cast<size_t>(w) * bytesPerPixel);
            }
            xcb_shm_put_image(
                c, window, gc, static_cast<uint16_t>(rowBytes / bytesPerPixel), static_cast<uint16_t>(h), 0,
                0, static_cast<uint16_t>(w), static_cast<uint16_t>(h), static_cast<int16_t>(destX),
                static_cast<int16_t>(destY), static_cast<uint8_t>(f.depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                stage.memory->Segment(), static_cast<uint32_t>(stage.used));
            xcb_flush(c);
            stage.used += (bytes + 63) & ~size_t{63};
            return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        }
        // No stage: the surface's own rows, one request each.
        // The segment holds the rows bottom-up; X reads images top-down, so
        // each row is its own one-line image. The requests carry no pixels.
        const uint8_t* base = p.shared->Data();
        const uint32_t offset = static_cast<uint32_t>(p.bits - base);
        const uint16_t totalWidth = static_cast<uint16_t>(p.stride / bytesPerPixel);
        for (int32_t i = 0; i < h; ++i) {
            const int32_t row = row0 + h - 1 - i; // top of the block first
            xcb_shm_put_image(c, window, gc, totalWidth, 1, static_cast<uint16_t>(x0), 0,
                              static_cast<uint16_t>(w), 1, static_cast<int16_t>(destX),
                              static_cast<int16_t>(destY + i), static_cast<uint8_t>(f.depth),
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, p.shared->Segment(),
                              offset + static_cast<uint32_t>(row) * static_cast<uint32_t>(p.stride));
        }
        // Like a flush after a blit: the next frame must not change rows the
        // server has not read yet.
        Sync();
        return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    }

    const int outBytes = std::max(1, f.bitsPerPixel / 8);
    const int pad = std::max(8, f.scanlinePad) / 8;
    const size_t outStride = (static_cast<size_t>(w) * outBytes + pad - 1) / pad * pad;
    const size_t budget = std::max<size_t>(MaxRequestBytes(), 4096) - 64;
    const int32_t band = static_cast<int32_t>(std::max<size_t>(1, budget / outStride));
    static std::vector<uint8_t> buffer; // reused from frame to frame
    for (int32_t done = 0; done < h;) {
        const int32_t n = std::min(band, h - done);
        buffer.resize(outStride * static_cast<size_t>(n));
        // The band's top line is surface row row0 + h - 1 - done.
        ConvertRows(p, x0, row0 + h - done - n, w, n, buffer.data(), outStride);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(n), static_cast<int16_t>(destX),
                      static_cast<int16_t>(destY + done), 0, static_cast<uint8_t>(f.depth),
                      static_cast<uint32_t>(buffer.size()), buffer.data());
        done += n;
    }
    xcb_flush(c);
    return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

int RealizeColours(uint32_t window, const uint8_t (*rgb)[3]) {
    xcb_connection_t* c = Connection();
    const PixelFormat& f = ScreenFormat();
    if (!c || !window || f.trueColour) return 0;
    // One private map, shared by all our windows, holding the palette as is.
    static uint32_t map = 0;
    static uint8_t stored[256][3];
    int changed = 0;
    if (!map) {
        map = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_create_colormap_checked(c, XCB_COLORMAP_ALLOC_ALL, map, RootWindow(), f.rootVisual));
        if (error) {
            std::free(error);
            map = 0;
            return 0;
        }
        std::memset(stored, 0, sizeof stored);
        changed = 256;
    }
    const int entries = std::min(256, 1 << std::min(f.depth, 8));
    std::vector<xcb_coloritem_t> items;
    for (int i = 0; i < entries; ++i) {
        if (changed == 0 && std::memcmp(stored[i], rgb[i], 3) == 0) continue;
        std::memcpy(stored[i], rgb[i], 3);
        xcb_coloritem_t item{};
        item.pixel = static_cast<uint32_t>(i);
        item.red = static_cast<uint16_t>(rgb[i][0] * 257);
        item.green = static_cast<uint16_t>(rgb[i][1] * 257);
        item.blue = static_cast<uint16_t>(rgb[i][2] * 257);
        item.flags = XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE;
        items.push_back(item);
    }
    if (!items.empty()) xcb_store_colors(c, map, static_cast<uint32_t>(items.size()), items.data());
    xcb_change_window_attributes(c, window, XCB_CW_COLORMAP, &map);
    // Without a window manager nobody installs a window's colour map: the
    // window in front of the palette focus does it itself.
    xcb_install_colormap(c, map);
    xcb_flush(c);
    return changed ? changed : static_cast<int>(items.size());
}

} // namespace x11
