// The wallpaper's Wayland client: registry, outputs, layer surfaces, shared
// buffers and the frame loop.
#include "platform/layershell.h"

#include "base/tickcount.h"

#include <wayland-client.h>
// The protocol names an argument "namespace", a keyword of C++.
#define namespace layerNamespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
}

// Two buffers per output: one may stay with the compositor (some keep
// reading a shared buffer until the next one comes) while the other is drawn.
constexpr int kBuffers = 2;
// More rectangles than this waiting for a buffer: it takes the whole picture.
constexpr size_t kMaxStale = 64;

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    size_t size = 0;
    bool busy = false;       // the compositor has it
    std::vector<Rect> stale; // what changed since this buffer was last drawn
    bool allStale = false;
};

void Release(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {Release};

} // namespace

struct LayerShellWallpaper::State {
    struct Output {
        State* state = nullptr;
        uint32_t name = 0;
        wl_output* output = nullptr;
        uint32_t outputVersion = 0;
        int32_t scale = 1, announcedScale = 1;
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        int32_t width = 0, height = 0; // logical, from the latest configure
        bool configured = false;
        Buffer buffers[kBuffers];
        int32_t bufferWidth = 0, bufferHeight = 0, bufferScale = 0;
        int last = -1; // the buffer committed last
        wl_callback* frame = nullptr;
        bool frameDue = false; // the compositor wants a frame (or none was drawn yet)
        bool fresh = true;

        ~Output() {
            DropBuffers();
            if (frame) wl_callback_destroy(frame);
            DropSurface();
            if (output) {
                if (outputVersion >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                    wl_output_release(output);
                else
                    wl_output_destroy(output);
            }
        }
        void DropSurface() {
            if (layer) zwlr_layer_surface_v1_destroy(layer);
            if (surface) wl_surface_destroy(surface);
            layer = nullptr;
            surface = nullptr;
            configured = false;
        }
        void DropBuffers() {
            for (Buffer& b : buffers) {
                if (b.buffer) wl_buffer_destroy(b.buffer);
                if (b.data) munmap(b.data, b.size);
                b = Buffer{};
            }
            last = -1;
            bufferWidth = bufferHeight = bufferScale = 0;
        }
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    uint32_t compositorVersion = 0;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    uint32_t layerShellVersion = 0;
    std::vector<std::unique_ptr<Output>> outputs;
    bool ready = false; // the first round of globals is in: new outputs get a surface at once
    LayerShellHost* host = nullptr;
    std::vector<Rect> damage;

    ~State() {
        outputs.clear();
        if (layerShell) {
            if (layerShellVersion >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
                zwlr_layer_shell_v1_destroy(layerShell);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
        }
        if (shm) wl_shm_destroy(shm);
        if (compositor) wl_compositor_destroy(compositor);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    // Registry.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* s = static_cast<State*>(data);
        if (!std::strcmp(interface, wl_compositor_interface.name)) {
            s->compositorVersion = std::min(version, 4u);
            s->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, s->compositorVersion));
        } else if (!std::strcmp(interface, wl_shm_interface.name)) {
            s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name)) {
            s->layerShellVersion = std::min(version, 4u);
            s->layerShell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, s->layerShellVersion));
        } else if (!std::strcmp(interface, wl_output_interface.name)) {
            auto o = std::make_unique<Output>();
            o->state = s;
            o->name = name;
            o->outputVersion = std::min(version, 3u);
            o->output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, o->outputVersion));
            wl_output_add_listener(o->output, &kOutputListener, o.get());
            if (s->ready) s->MakeSurface(*o);
            s->outputs.push_back(std::move(o));
        }
    }

    static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
        auto* s = static_cast<State*>(data);
        auto it = std::find_if(s->outputs.begin(), s->outputs.end(),
                               [name](const std::unique_ptr<Output>& o) { return o->name == name; });
        if (it == s->outputs.end()) return;
        if (s->host) s->host->OutputGone(name);
        s->outputs.erase(it);
    }

    static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

    // Outputs: only the scale matters; it takes effect with the next frame.
    static void Geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t) {}
    static void Mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
    static void Done(void* data, wl_output*) {
        auto* o = static_cast<Output*>(data);
        if (o->announcedScale == o->scale) return;
        o->scale = o->announcedScale;
        o->fresh = true;
        // A sharp picture at the new scale without waiting for a frame the
        // compositor may not ask for until something else changes.
        if (o->configured) o->frameDue = true;
    }
    static void Scale(void* data, wl_output*, int32_t factor) {
        static_cast<Output*>(data)->announcedScale = std::max(1, factor);
    }
    static void Name(void*, wl_output*, const char*) {}
    static void Description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {Geometry, Mode, Done, Scale, Name, Description};

    // Layer surfaces.
    static void Configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                          uint32_t height) {
        auto* o = static_cast<Output*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        if (!o->configured || int32_t(width) != o->width || int32_t(height) != o->height) {
            o->width = int32_t(width);
            o->height = int32_t(height);
            o->fresh = true;
            o->frameDue = true; // a new size is drawn at once, and the first frame maps the surface
        }
        o->configured = true;
    }
    static void Closed(void* data, zwlr_layer_surface_v1*) {
        // The output is going (or the compositor will not show us there):
        // the surface goes, the output's global may follow.
        auto* o = static_cast<Output*>(data);
        if (o->state->host) o->state->host->OutputGone(o->name);
        o->DropBuffers();
        if (o->frame) wl_callback_destroy(o->frame);
        o->frame = nullptr;
        o->frameDue = false;
        o->DropSurface();
    }
    static constexpr zwlr_layer_surface_v1_listener kLayerListener = {Configure, Closed};

    static void FrameDone(void* data, wl_callback* callback, uint32_t) {
        auto* o = static_cast<Output*>(data);
        wl_callback_destroy(callback);
        o->frame = nullptr;
        o->frameDue = true;
    }
    static constexpr wl_callback_listener kFrameListener = {FrameDone};

    void MakeSurface(Output& o) {
        o.surface = wl_compositor_create_surface(compositor);
        o.layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, o.surface, o.output,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "pavocube");
        zwlr_layer_surface_v1_add_listener(o.layer, &kLayerListener, &o);
        zwlr_layer_surface_v1_set_anchor(
            o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
        // Under panels too, as a wallpaper lies.
        zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(o.layer,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // No input at all: clicks and the pointer go to what lies under it
        // (the desktop), never to us.
        wl_region* none = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(o.surface, none);
        wl_region_destroy(none);
        wl_surface_commit(o.surface); // no buffer: asks for the first configure
        o.fresh = true;
    }

    bool MakeBuffers(Output& o) {
        o.DropBuffers();
        const int32_t w = o.width * o.scale, h = o.height * o.scale;
        const uint32_t stride = uint32_t(w) * 4;
        const size_t size = size_t(stride) * size_t(h + 1); // one spare row, as every surface has
        for (Buffer& b : o.buffers) {
            const int fd = memfd_create("pavocube-wallpaper", MFD_CLOEXEC);
            if (fd < 0) return false;
            if (ftruncate(fd, off_t(size)) != 0) {
                close(fd);
                return false;
            }
            void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (data == MAP_FAILED) {
                close(fd);
                return false;
            }
            wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
            b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, int32_t(stride), WL_SHM_FORMAT_XRGB8888);
            wl_shm_pool_destroy(pool);
            close(fd);
            b.data = data;
            b.size = size;
            wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
        }
        o.bufferWidth = w;
        o.bufferHeight = h;
        o.bufferScale = o.scale;
        wl_surface_set_buffer_scale(o.surface, o.scale);
        return true;
    }

    // One frame of one output; false when no buffer is free to draw in (the
    // compositor's release will come) or the buffers cannot be made.
    bool Draw(Output& o) {
        if (o.width <= 0 || o.height <= 0) return false;
        if (o.bufferWidth != o.width * o.scale || o.bufferHeight != o.height * o.scale ||
            o.bufferScale != o.scale) {
            if (!MakeBuffers(o)) return false;
            o.fresh = true;
        }
        // Draw in a free buffer other than the last where there is one, so
        // that one the compositor still reads stays untouched.
        int pick = -1;
        for (int i = 0; i < kBuffers; ++i)
            if (!o.buffers[i].busy && (pick < 0 || i != o.last)) pick = i;
        if (pick < 0) return false;
        Buffer& b = o.buffers[pick];
        const uint32_t stride = uint32_t(o.bufferWidth) * 4;
        if (!o.fresh && o.last >= 0 && pick != o.last) {
            // Bring it up to the last frame: what changed since it was drawn.
            const auto* from = static_cast<const uint8_t*>(o.buffers[o.last].data);
            auto* to = static_cast<uint8_t*>(b.data);
            if (b.allStale) {
                std::memcpy(to, from, size_t(stride) * size_t(o.bufferHeight));
            } else {
                for (const Rect& r : b.stale)
                    for (int32_t row = r.top; row < r.bottom; ++row)
                        std::memcpy(to + size_t(row) * stride + size_t(r.left) * 4,
                                    from + size_t(row) * stride + size_t(r.left) * 4,
                                    size_t(r.right - r.left) * 4);
            }
        }
        b.stale.clear();
        b.allStale = false;

        const LayerCanvas canvas{o.name, b.data, o.bufferWidth, o.bufferHeight, stride, o.fresh};
        damage.clear();
        host->Draw(canvas, damage);
        if (o.fresh) damage.assign(1, Rect{0, 0, o.bufferWidth, o.bufferHeight});
        if (damage.empty()) return true; // nothing moved: nothing to send
        for (int i = 0; i < kBuffers; ++i) {
            if (i == pick) continue;
            Buffer& other = o.buffers[i];
            if (other.allStale) continue;
            other.stale.insert(other.stale.end(), damage.begin(), damage.end());
            if (other.stale.size() > kMaxStale) {
                other.stale.clear();
                other.allStale = true;
            }
        }
        wl_surface_attach(o.surface, b.buffer, 0, 0);
        for (const Rect& r : damage) {
            if (compositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
                wl_surface_damage_buffer(o.surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
            } else {
                // Surface coordinates: the rectangle grown to whole logical pixels.
                const int32_t s = o.scale;
                const int32_t x0 = r.left / s, y0 = r.top / s;
                wl_surface_damage(o.surface, x0, y0, (r.right + s - 1) / s - x0, (r.bottom + s - 1) / s - y0);
            }
        }
        o.frame = wl_surface_frame(o.surface);
        wl_callback_add_listener(o.frame, &kFrameListener, &o);
        o.frameDue = false;
        b.busy = true;
        o.last = pick;
        o.fresh = false;
        wl_surface_commit(o.surface);
        return true;
    }

    std::string ConnectionError() const {
        const int error = wl_display_get_error(display);
        if (error == EPROTO) {
            const wl_interface* interface = nullptr;
            uint32_t id = 0;
            const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
            return std::string("the compositor refused a request (") + (interface ? interface->name : "?") +
                   " error " + std::to_string(code) + ")";
        }
        return "the connection to the Wayland display ended";
    }
};

LayerShellWallpaper::LayerShellWallpaper() : state(std::make_unique<State>()) {}

LayerShellWallpaper::~LayerShellWallpaper() = default;

bool LayerShellWallpaper::Connect(std::string& why) {
    const char* name = getenv("WAYLAND_DISPLAY");
    state->display = wl_display_connect(nullptr);
    if (!state->display) {
        why =
            std::string("cannot reach the Wayland display ") + (name ? name : "(WAYLAND_DISPLAY is not set)");
        return false;
    }
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &State::kRegistryListener, state.get());
    // The globals, then the outputs' first events (their scale).
    if (wl_display_roundtrip(state->display) < 0 || wl_display_roundtrip(state->display) < 0) {
        why = state->ConnectionError();
        return false;
    }
    if (!state->layerShell) {
        why = "this Wayland desktop has no layer shell (zwlr_layer_shell_v1), which --wallpaper draws "
              "with; sway, Hyprland, river, labwc and KWin have it";
        return false;
    }
    if (!state->compositor || !state->shm) {
        why = "this Wayland desktop offers no wl_compositor or wl_shm";
        return false;
    }
    return true;
}

int LayerShellWallpaper::Run(int fpsLimit, LayerShellHost& host, std::string& why) {
    State& s = *state;
    s.host = &host;
    s.ready = true;
    for (auto& o : s.outputs)
        s.MakeSurface(*o);

    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = "cannot make a pipe for signals";
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max(1, fpsLimit));
    auto nextFrame = Clock::now();
    auto due = [&s] {
        for (auto& o : s.outputs)
            if (o->surface && o->configured && o->frameDue) return true;
        return false;
    };
    for (;;) {
        // Every output the compositor asked a frame of, once the frame time
        // has come; the scene's clock moves once for them all. An output
        // with no free buffer tries again at the next frame time.
        const auto now = Clock::now();
        if (due() && now >= nextFrame) {
            host.Tick(TickCount());
            for (auto& o : s.outputs)
                if (o->surface && o->configured && o->frameDue) s.Draw(*o);
            nextFrame += period;
            if (nextFrame < now) nextFrame = now + period; // late: the rhythm starts again
        }

        while (wl_display_prepare_read(s.display) != 0)
            if (wl_display_dispatch_pending(s.display) < 0) {
                why = s.ConnectionError();
                return 1;
            }
        if (wl_display_flush(s.display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(s.display);
            why = s.ConnectionError();
            return 1;
        }
        // Asleep until the compositor speaks (a frame asked for, a buffer
        // released, an output added) or the next frame time for one that is due.
        int timeout = -1;
        if (due())
            timeout = std::max(
                0, int(std::chrono::ceil<std::chrono::milliseconds>(nextFrame - Clock::now()).count()));
        pollfd fds[2] = {{wl_display_get_fd(s.display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        const int n = poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) {
            wl_display_cancel_read(s.display);
            why = std::string("poll failed: ") + std::strerror(errno);
            return 1;
        }
        if (n > 0 && (fds[0].revents & POLLIN)) {
            if (wl_display_read_events(s.display) < 0) {
                why = s.ConnectionError();
                return 1;
            }
        } else {
            wl_display_cancel_read(s.display);
        }
        if (n > 0 && (fds[0].revents & (POLLERR | POLLHUP)) && !(fds[0].revents & POLLIN)) {
            why = "the Wayland display closed the connection";
            return 1;
        }
        if (wl_display_dispatch_pending(s.display) < 0) {
            why = s.ConnectionError();
            return 1;
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char buffer[16];
            [[maybe_unused]] ssize_t r = read(signalPipe[0], buffer, sizeof buffer);
            return 0; // SIGTERM or SIGINT: an orderly end
        }
    }
}
