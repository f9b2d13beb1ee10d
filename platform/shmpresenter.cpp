// The shared-memory road on Wayland: buffers of our own on Qt's wl_surface.
#include "platform/shmpresenter.h"

#include "platform/backingstore.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// More rectangles than this waiting for a buffer: it is brought up whole.
constexpr int kMaxStaleRects = 256;
// More rectangles than this waiting for a frame: the whole surface waits.
constexpr size_t kMaxPending = 64;

void CopyRect(const uint8_t* from, uint8_t* to, size_t stride, const QRect& r) {
    const size_t bytes = static_cast<size_t>(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const size_t at = stride * static_cast<size_t>(y) + static_cast<size_t>(r.left()) * 4;
        std::memcpy(to + at, from + at, bytes);
    }
}

// A clipped copy into a top-down buffer of 32-bit pixels (the fourth byte
// is not read: the buffers are XRGB).
void CopyIn(const x11::SurfacePixels& p, const x11::SurfaceCopy& c, uint8_t* base, size_t stride) {
    uint8_t* out = base + stride * static_cast<size_t>(c.destY) + static_cast<size_t>(c.destX) * 4;
    if (p.depth != 32) {
        x11::ConvertRows(p, c.x0, c.row0, c.w, c.h, out, stride);
        return;
    }
    const size_t bytes = static_cast<size_t>(c.w) * 4;
    for (int32_t i = 0; i < c.h; ++i)
        std::memcpy(out + stride * static_cast<size_t>(i),
                    p.bits + static_cast<ptrdiff_t>(c.row0 + c.h - 1 - i) * p.stride + c.x0 * 4, bytes);
}

} // namespace

void BufferTurns::Resize(int32_t w, int32_t h) {
    if (w == width && h == height) return;
    Drop();
    width = w;
    height = h;
}

void BufferTurns::Drop() {
    // A buffer the compositor still shows may go: what it shows stays.
    for (int i = 0; i < kBuffers; ++i) {
        if (buffers[i].data) sink.Drop(i);
        buffers[i] = Buffer{};
    }
    last = -1;
}

void BufferTurns::Forget() {
    for (Buffer& b : buffers) {
        b.stale = QRegion();
        b.allStale = true;
    }
    last = -1;
    pending.clear();
}

bool BufferTurns::Released(int index) {
    if (index < 0 || index >= kBuffers) return false;
    buffers[index].busy = false;
    const bool was = waiting;
    waiting = false;
    return was;
}

uint64_t BufferTurns::Present(const x11::SurfacePixels& p, const x11::SurfaceCopy* copies, size_t count) {
    if (!p.bits || width <= 0 || height <= 0) return 0;
    // What a frame that found no buffer free left to show comes first.
    frame.clear();
    QRegion damage;
    auto take = [&](x11::SurfaceCopy c) {
        if (!x11::ClipToSurface(p, c.x0, c.row0, c.w, c.h, c.destX, c.destY) ||
            !ClipToDestination(c, width, height))
            return;
        frame.push_back(c);
        damage += QRect(c.destX, c.destY, c.w, c.h);
    };
    for (const x11::SurfaceCopy& c : pending)
        take(c);
    pending.clear();
    for (size_t i = 0; i < count; ++i)
        take(copies[i]);
    if (damage.isEmpty()) return 0;

    // The buffer shown last if the compositor gave it back (it lacks only
    // this frame), else another free one, else a new one.
    int pick = last >= 0 && !buffers[last].busy ? last : -1;
    for (int i = 0; i < kBuffers && pick < 0; ++i)
        if (buffers[i].data && !buffers[i].busy) pick = i;
    for (int i = 0; i < kBuffers && pick < 0; ++i)
        if (!buffers[i].data) {
            buffers[i] = Buffer{};
            buffers[i].data = static_cast<uint8_t*>(sink.Make(i, width, height));
            if (buffers[i].data) pick = i;
            break;
        }
    if (pick < 0) {
        // The compositor has them all (or no buffer can be made): the
        // rectangles wait for the next frame, or for a buffer to come back
        // if no frame follows. Too many of them become the whole surface,
        // placed as they are.
        if (frame.size() > kMaxPending) {
            const x11::SurfaceCopy& c = frame.back();
            frame.assign(1, x11::SurfaceCopy{0, 0, p.width, p.height, c.destX - c.x0,
                                             c.destY - (p.height - c.row0 - c.h)});
        }
        pending = frame;
        waiting = true;
        return 0;
    }
    Buffer& b = buffers[pick];
    const size_t stride = static_cast<size_t>(width) * 4;
    if (pick != last && last >= 0) {
        // Up to the last frame from the buffer that holds it, but for what
        // this frame copies in from the surface anyway.
        QRegion behind = b.allStale ? QRegion(0, 0, width, height) : b.stale;
        behind -= damage;
        for (const QRect& r : behind)
            CopyRect(buffers[last].data, b.data, stride, r);
    }
    // (With no last frame, a new buffer is black but for this frame: the
    // first frame of a window, or of a new size, shows all of it.)
    b.stale = QRegion();
    b.allStale = false;
    uint64_t sent = 0;
    for (const x11::SurfaceCopy& c : frame) {
        CopyIn(p, c, b.data, stride);
        sent += static_cast<uint64_t>(c.w) * static_cast<uint64_t>(c.h);
    }
    for (int i = 0; i < kBuffers; ++i) {
        Buffer& other = buffers[i];
        if (i == pick || !other.data || other.allStale) continue;
        other.stale += damage;
        if (other.stale.rectCount() > kMaxStaleRects) {
            other.stale = QRegion();
            other.allStale = true;
        }
    }
    b.busy = true;
    last = pick;
    sink.Show(pick, damage);
    return sent;
}

namespace {

QPlatformNativeInterface* Native() {
    // The platform is chosen once a run; asked once a frame.
    static const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return wayland ? QGuiApplication::platformNativeInterface() : nullptr;
}

wl_surface* SurfaceOf(QWindow* window) {
    QPlatformNativeInterface* native = Native();
    return native && window->handle()
               ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window))
               : nullptr;
}

// The compositor's wl_shm, bound on a queue of our own for the round trip
// (the default queue is Qt's to dispatch), then handed to the default
// queue, where Qt's event loop dispatches what its buffers hear.
wl_shm* BindShm(wl_display* display) {
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue) return nullptr;
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_shm* shm = nullptr;
    static constexpr wl_registry_listener listener = {
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
            auto* found = static_cast<wl_shm**>(data);
            if (!*found && !std::strcmp(interface, wl_shm_interface.name))
                *found = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &shm);
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    if (shm && !answered) {
        wl_shm_destroy(shm);
        shm = nullptr;
    }
    if (shm) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm), nullptr);
    wl_registry_destroy(registry);
    wl_event_queue_destroy(queue);
    return shm;
}

} // namespace

std::unique_ptr<ShmPresenter> ShmPresenter::ForWindow(QWindow* window, std::function<void()> missed) {
    if (!window || window->parent()) return nullptr;
    QPlatformNativeInterface* native = Native();
    wl_surface* surface = SurfaceOf(window);
    if (!native || !surface) return nullptr;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (!display) return nullptr;
    wl_shm* shm = BindShm(display);
    if (!shm) return nullptr;
    return std::unique_ptr<ShmPresenter>(new ShmPresenter(window, display, surface, shm, std::move(missed)));
}

ShmPresenter::ShmPresenter(QWindow* window, wl_display* display, wl_surface* surface, wl_shm* shm,
                           std::function<void()> missed)
    : window(window), display(display), surface(surface), shm(shm), missed(std::move(missed)) {
    for (int i = 0; i < BufferTurns::kBuffers; ++i)
        held[i] = Slot{this, i};
}

ShmPresenter::~ShmPresenter() {
    turns.Resize(0, 0); // its buffers go now, while their slots are here
    wl_shm_destroy(shm);
    wl_display_flush(display);
}

bool ShmPresenter::Usable() const {
    const qreal ratio = window->devicePixelRatio();
    return !window->parent() && window->frameMargins().isNull() && ratio >= 1 && ratio == qRound(ratio);
}

void ShmPresenter::Forget() {
    turns.Forget();
    shownScale = 0;
}

void ShmPresenter::Released(void* data, wl_buffer*) {
    auto* slot = static_cast<Slot*>(data);
    ShmPresenter* self = slot->owner;
    if (self->turns.Released(slot->index) && self->missed) self->missed();
}

void* ShmPresenter::Make(int index, int32_t width, int32_t height) {
    Slot& s = held[index];
    Drop(index);
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * static_cast<size_t>(height);
    const int fd = memfd_create("pavocube", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* data = ftruncate(fd, static_cast<off_t>(size)) == 0
                     ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    close(fd);
    s.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                         WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    static constexpr wl_buffer_listener listener = {Released};
    wl_buffer_add_listener(s.buffer, &listener, &s);
    s.data = data;
    s.size = size;
    return data;
}

void ShmPresenter::Drop(int index) {
    Slot& s = held[index];
    if (s.buffer) wl_buffer_destroy(s.buffer);
    if (s.data) munmap(s.data, s.size);
    s.buffer = nullptr;
    s.data = nullptr;
    s.size = 0;
}

void ShmPresenter::Show(int index, const QRegion& damage) {
    const uint32_t version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface));
    if (shownScale != scale && version >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
        wl_surface_set_buffer_scale(surface, scale);
        shownScale = scale;
    }
    wl_surface_attach(surface, held[index].buffer, 0, 0);
    for (const QRect& r : damage) {
        if (version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
            wl_surface_damage_buffer(surface, r.x(), r.y(), r.width(), r.height());
        } else {
            // Surface coordinates: the rectangle grown to whole logical pixels.
            const int32_t x0 = r.x() / scale, y0 = r.y() / scale;
            wl_surface_damage(surface, x0, y0, (r.x() + r.width() + scale - 1) / scale - x0,
                              (r.y() + r.height() + scale - 1) / scale - y0);
        }
    }
    wl_surface_commit(surface);
    wl_display_flush(display);
}

uint64_t ShmPresenter::Present(const x11::SurfacePixels& p, const x11::SurfaceCopy* copies, size_t count) {
    // Qt makes the window's surface anew when it is shown again.
    wl_surface* now = SurfaceOf(window);
    if (!now) return 0;
    if (now != surface) {
        surface = now;
        Forget();
    }
    const qreal ratio = window->devicePixelRatio();
    const int32_t w = qRound(window->width() * ratio), h = qRound(window->height() * ratio);
    if (w <= 0 || h <= 0) return 0;
    if (qRound(ratio) != scale) {
        turns.Resize(0, 0); // the buffers go, whatever their size
        scale = qRound(ratio);
    }
    turns.Resize(w, h);
    return turns.Present(p, copies, count);
}
