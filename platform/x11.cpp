// X server access through Qt's own xcb connection. Only checked requests or
// replies are used, so an X error is an answer here, never the end of the
// process.
#include "platform/x11.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace x11 {
namespace {

// xcb hands out replies from malloc, and the caller must release them with free, not delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
// Empty when the request failed, since unique_ptr skips the deleter on null; callers test it
// before reading a field.
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_screen_t* DefaultScreen(xcb_connection_t* c) {
    // Qt opens the display named by $DISPLAY; its screen number is the one
    // Qt's primary screen sits on, which is the first for every setup we run.
    const xcb_setup_t* setup = xcb_get_setup(c);
    // rem counts the screens left; at 0 there is no screen behind data to point to.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data : nullptr;
}

// Hears about foreign windows and swallows the errors we expect.
class Filter : public QAbstractNativeEventFilter {
  public:
    // Sees each native event before Qt does. True swallows the event, which happens only for
    // expected errors; all else goes on to Qt, even after our watchers have heard it.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client with SendEvent. Masked off, 0x96 becomes
        // 0x16 (22), an ordinary ConfigureNotify.
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == 0) {
            auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
            // BadWindow (3) or BadDrawable (9) about a window that died under us.
            return (error->error_code == 3 || error->error_code == 9) && gone.count(error->resource_id);
        }
        if (kind == XCB_CONFIGURE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            // The same change can also be reported through the parent, with event naming the
            // parent. Only the window's own report counts, so watchers hear it once.
            if (e->event == e->window) Notify(e->window, false, e->width, e->height);
        } else if (kind == XCB_EXPOSE) {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            if (e->count == 0) Exposed(e->window); // the last of a burst
        } else if (kind == XCB_DESTROY_NOTIFY) {
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (e->event == e->window) {
                // Requests sent before we learned of the end may still fail; with the id noted,
                // their errors are swallowed.
                gone.insert(e->window);
                Notify(e->window, true, 0, 0);
            }
        }
        return false;
    }

    // Runs the structure watchers of one window; exposure watchers have no callback here and are
    // passed over. On destruction each watch is erased before its callback runs, so a later
    // Unwatch with that token finds nothing and does no harm.
    void Notify(uint32_t window, bool destroyed, int32_t w, int32_t h) {
        // Copies: a callback may unwatch itself or others.
        std::vector<StructureCallback> calls;
        for (auto it = watchers.begin(); it != watchers.end();) {
            if (it->second.window != window || !it->second.callback) {
                ++it;
                continue;
            }
            calls.push_back(it->second.callback);
            it = destroyed ? watchers.erase(it) : std::next(it);
        }
        for (auto& cb : calls)
            cb(destroyed, w, h);
    }

    // Copies first, as Notify does: a callback that unwatches would otherwise change the map while
    // it is walked.
    void Exposed(uint32_t window) {
        std::vector<std::function<void()>> calls;
        for (const auto& [token, watch] : watchers)
            if (watch.window == window && watch.exposed) calls.push_back(watch.exposed);
        for (auto& cb : calls)
            cb();
    }

    // One entry serves either kind of watcher: WatchStructure fills callback, WatchExposure fills
    // exposed, and the empty one keeps the entry out of the other's round.
    struct Watch {
        uint32_t window;
        StructureCallback callback;         // structure watchers
        std::function<void()> exposed = {}; // exposure watchers
    };
    std::map<uint64_t, Watch> watchers; // by token: one window may have several
    // Starts at 1 because the Watch functions answer 0 for failure.
    uint64_t nextToken = 1;
    // Windows destroyed or announced through ExpectGone, whose BadWindow and BadDrawable errors
    // are swallowed.
    std::set<uint32_t> gone;
};

// Made on first use and kept for the whole run. Installing is tried only then, so the application
// object must already exist at the first call.
Filter* TheFilter() {
    static Filter* filter = [] {
        auto* f = new Filter;
        if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(f);
        return f;
    }();
    return filter;
}

} // namespace

// Null without a QGuiApplication or when Qt runs on another platform than xcb, so callers must
// test it. The connection stays Qt's and must not be closed here.
xcb_connection_t* Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x = app->nativeInterface<QNativeInterface::QX11Application>();
    return x ? x->connection() : nullptr;
}

uint32_t RootWindow() {
    xcb_connection_t* c = Connection();
    xcb_screen_t* s = c ? DefaultScreen(c) : nullptr;
    return s ? s->root : 0;
}

// True when a pixel lies in memory as blue, green, red, unused. Pure red, 0xFF0000 stored low byte
// first, is the bytes 00 00 FF 00.
bool PixelFormat::IsBgrx32() const {
    return trueColour && bitsPerPixel == 32 && lsbFirst && redMask == 0xFF0000 && greenMask == 0xFF00 &&
           blueMask == 0xFF;
}

// Answers the fallback until a screen is found, then reads the root window's format once and keeps
// it. A reference taken before that goes on naming the fallback.
const PixelFormat& ScreenFormat() {
    // Without an X server (Wayland, offscreen) pixels go through Qt's own
    // images: true colour, blue, green, red, x.
    static const PixelFormat plain = [] {
        PixelFormat f;
        f.depth = 24;
        f.bitsPerPixel = 32;
        f.redMask = 0xFF0000;
        f.greenMask = 0xFF00;
        f.blueMask = 0xFF;
        f.trueColour = true;
        return f;
    }();
    static PixelFormat format;
    static bool known = false; // asked once the connection exists
    if (known) return format;
    xcb_connection_t* c = Connection();
    xcb_screen_t* s = c ? DefaultScreen(c) : nullptr;
    if (!s) return plain;
    PixelFormat& f = format;
    const xcb_setup_t* setup = xcb_get_setup(c);
    f.depth = s->root_depth;
    f.rootVisual = s->root_visual;
    f.defaultColormap = s->default_colormap;
    f.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Depth counts the meaningful bits, not the storage: a pixel of depth 24 usually takes 32
    // bits, and only this list tells.
    for (auto fi = xcb_setup_pixmap_formats_iterator(setup); fi.rem; xcb_format_next(&fi))
        if (fi.data->depth == s->root_depth) {
            f.bitsPerPixel = fi.data->bits_per_pixel;
            f.scanlinePad = fi.data->scanline_pad;
        }
    for (auto di = xcb_screen_allowed_depths_iterator(s); di.rem; xcb_depth_next(&di))
        for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi))
            if (vi.data->visual_id == s->root_visual) {
                f.redMask = vi.data->red_mask;
                f.greenMask = vi.data->green_mask;
                f.blueMask = vi.data->blue_mask;
                // Both classes split a pixel into red, green and blue by the masks, so both count
                // as true colour.
                f.trueColour = vi.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                               vi.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
            }
    // Set only after a successful read, so a call made too early doesn't fix the fallback for
    // good.
    known = true;
    return format;
}

WindowPoint ScreenSize() {
    xcb_connection_t* c = Connection();
    xcb_screen_t* s = c ? DefaultScreen(c) : nullptr;
    if (!s) return {};
    return {s->width_in_pixels, s->height_in_pixels};
}

// Gives each screen as left, top, right, bottom: one of 1920 x 1080 at x 1920 becomes 1920, 0,
// 3840, 1080. Empty when the extension is absent or inactive, or a reply fails.
std::vector<Rect> XineramaScreens() {
    std::vector<Rect> rects;
    xcb_connection_t* c = Connection();
    if (!c) return rects;
    // This data belongs to xcb and must not be freed, hence no Reply. The test has to come first,
    // because xcb shuts the connection down on a request for an extension the server lacks.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xinerama_id);
    if (!ext || !ext->present) return rects;
    Reply<xcb_xinerama_is_active_reply_t> active(
        xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), nullptr));
    if (!active || !active->state) return rects;
    Reply<xcb_xinerama_query_screens_reply_t> screens(
        xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), nullptr));
    if (!screens) return rects;
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(screens.get());
    const int n = xcb_xinerama_query_screens_screen_info_length(screens.get());
    for (int i = 0; i < n; ++i)
        rects.push_back(
            {info[i].x_org, info[i].y_org, info[i].x_org + info[i].width, info[i].y_org + info[i].height});
    return rects;
}

// Gives the size only, with the origin at 0, 0 whatever the window's position. False also means
// the window no longer exists; out is then untouched.
bool WindowGeometry(uint32_t window, Rect* out) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) return false;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error));
    std::free(error);
    if (!g) return false;
    *out = {0, 0, g->width, g->height};
    return true;
}

// Asks the window manager's property on the root first, then falls back to the input focus, which
// may be an inner window instead of a top-level one.
uint32_t ActiveWindow() {
    xcb_connection_t* c = Connection();
    if (!c) return 0;
    static const char name[] = "_NET_ACTIVE_WINDOW";
    // The 1 means only if it exists: the atom isn't created when nobody has used the name.
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr));
    if (atom && atom->atom != XCB_ATOM_NONE) {
        Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
            c, xcb_get_property(c, 0, RootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // Exactly one 32-bit window id. A missing property, or one of another type, has length 0
        // and leads to the focus below.
        if (p && xcb_get_property_value_length(p.get()) == 4) {
            const uint32_t w = *static_cast<const uint32_t*>(xcb_get_property_value(p.get()));
            if (w != 0) return w;
        }
    }
    Reply<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // None (0) and PointerRoot (1) name no window.
    if (f && f->focus > 1 && f->focus != RootWindow()) return f->focus;
    return 0;
}

namespace {

// Adds events to what this connection already hears from the window (Qt may
// listen too); the event mask is per client, so the owner loses nothing.
bool HearAlso(uint32_t window, uint32_t events) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) return false;
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!a) return false;
    // The request replaces this client's whole mask, so the old bits must go along or Qt would
    // stop hearing its own events. Exposure 0x8000 with structure 0x20000 added gives 0x28000.
    const uint32_t mask = a->your_event_mask | events;
    // Checked, so the error for a window that died since the last reply comes back here as false
    // instead of reaching the event loop.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
    const bool heard = error == nullptr;
    std::free(error);
    return heard;
}

} // namespace

// The callback hears each new size, and finally destroyed with size 0, 0, after which the watch is
// gone. Answers a token for Unwatch, or 0 when the window can't be listened to.
uint64_t WatchStructure(uint32_t window, StructureCallback callback) {
    if (!HearAlso(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY)) return 0;
    Filter* filter = TheFilter();
    const uint64_t token = filter->nextToken++;
    filter->watchers[token] = {window, std::move(callback)};
    return token;
}

// Runs exposed once per burst of Expose events; the token works as for WatchStructure.
uint64_t WatchExposure(uint32_t window, std::function<void()> exposed) {
    if (!HearAlso(window, XCB_EVENT_MASK_EXPOSURE)) return 0;
    Filter* filter = TheFilter();
    const uint64_t token = filter->nextToken++;
    filter->watchers[token] = {window, nullptr, std::move(exposed)};
    return token;
}

void ClearWindow(uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) return;
    // Width and height 0 reach to the window's edges, and the first 0 asks for no Expose events.
    // Nothing waits for the result, so an error arrives as an event, which the filter swallows if
    // the window is known to be gone.
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    xcb_flush(c);
}

// An unknown token, 0 included, is ignored. The event mask stays as it is; later events simply
// find no watcher.
void Unwatch(uint64_t token) {
    TheFilter()->watchers.erase(token);
}

// For a window about to go: call it before requests that may fail, since the filter looks the id
// up when the error arrives.
void ExpectGone(uint32_t window) {
    TheFilter()->gone.insert(window);
}

uint32_t MaxRequestBytes() {
    xcb_connection_t* c = Connection();
    // The length comes in units of four bytes: 65535 units are 262140 bytes. 0 means there is no X
    // connection.
    return c ? xcb_get_maximum_request_length(c) * 4u : 0;
}

// The server handles a client's requests in order, so once this reply is here, everything sent
// before it has been processed. The reply itself is of no interest.
void Sync() {
    xcb_connection_t* c = Connection();
    if (!c) return;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace x11
