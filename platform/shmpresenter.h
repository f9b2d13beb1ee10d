// True colour on Wayland without Qt's backing store. The compositor keeps
// reading the buffer it shows until the next one comes, so every frame is
// drawn in another buffer; Qt's store brings that one up to date by copying
// the whole of the last (8 MB a frame at 1920 x 1080). Here the window's own
// wl_surface gets buffers of shared memory (wl_shm) that are brought up to
// date with what changed since each was last shown, less what this frame
// copies in anyway; the damage sent is exactly the frame's rectangles.
#pragma once

#include "platform/ximage.h"

#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWindow;
struct wl_buffer;
struct wl_display;
struct wl_shm;
struct wl_surface;

// The bookkeeping of a few buffers that take turns with a compositor, apart
// from the protocol: which buffer a frame goes in, what that buffer lacks,
// what waits when the compositor has them all.
class BufferTurns {
  public:
    static constexpr int kBuffers = 3;

    // The compositor's side.
    class Sink {
      public:
        virtual ~Sink() = default;
        // Pixels for buffer index, rows of width * 4 bytes top-down (blue,
        // green, red, unused), or null when none can be made.
        virtual void* Make(int index, int32_t width, int32_t height) = 0;
        virtual void Drop(int index) = 0;
        // Shows the buffer with this damage; the compositor has it until
        // Released.
        virtual void Show(int index, const QRegion& damage) = 0;
    };

    explicit BufferTurns(Sink& sink) : sink(sink) {}
    ~BufferTurns() { Drop(); }
    BufferTurns(const BufferTurns&) = delete;
    BufferTurns& operator=(const BufferTurns&) = delete;

    // The buffers' size in device pixels; a new one drops the buffers.
    void Resize(int32_t width, int32_t height);
    // Something else was shown in between: every buffer is out of date.
    void Forget();
    // The compositor gave the buffer back; true when a frame found none
    // free since the last one shown (and nothing may come to show it).
    bool Released(int index);
    // Copies the rectangles (destination in device pixels) into a buffer and
    // shows it; answers the pixels copied, 0 when the frame waits for a
    // buffer (its rectangles go with the next frame).
    uint64_t Present(const x11::SurfacePixels& pixels, const x11::SurfaceCopy* copies, size_t count);

  private:
    struct Buffer {
        uint8_t* data = nullptr;
        bool busy = false;    // the compositor has it
        QRegion stale;        // changed since this buffer was last shown
        bool allStale = true; // never drawn, or too much to list
    };
    void Drop();

    Sink& sink;
    Buffer buffers[kBuffers];
    int32_t width = 0, height = 0;
    int last = -1;                         // the buffer shown last
    bool waiting = false;                  // a frame found no free buffer
    std::vector<x11::SurfaceCopy> pending; // ...and its rectangles, for the next frame
    std::vector<x11::SurfaceCopy> frame;   // this frame's rectangles, clipped; kept between frames
};

class ShmPresenter : private BufferTurns::Sink {
  public:
    // A presenter for a top-level window of Qt's Wayland platform, or null
    // where it cannot be one: another platform, a child window, no surface
    // yet, no wl_shm. missed runs (from Qt's event loop) when a frame could
    // not be shown because the compositor had every buffer, and one came
    // back: the owner presents everything again.
    static std::unique_ptr<ShmPresenter> ForWindow(QWindow* window, std::function<void()> missed);
    ~ShmPresenter() override;
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Whether the window can be shown this way now: at a whole ratio, with
    // no frame of Qt's own (client-side decorations) around its inside.
    bool Usable() const;
    // As StorePresenter::Present: copies the rectangles (destination in the
    // window's device pixels) and shows them; answers the pixels copied.
    uint64_t Present(const x11::SurfacePixels& pixels, const x11::SurfaceCopy* copies, size_t count);
    // Something else drew the window in between (Qt's store).
    void Forget();

  private:
    struct Slot {
        ShmPresenter* owner = nullptr;
        int index = 0;
        wl_buffer* buffer = nullptr;
        void* data = nullptr;
        size_t size = 0;
    };

    ShmPresenter(QWindow* window, wl_display* display, wl_surface* surface, wl_shm* shm,
                 std::function<void()> missed);
    void* Make(int index, int32_t width, int32_t height) override;
    void Drop(int index) override;
    void Show(int index, const QRegion& damage) override;
    static void Released(void* data, wl_buffer* buffer);

    QWindow* window;
    wl_display* display;
    wl_surface* surface;
    wl_shm* shm;
    std::function<void()> missed;
    Slot held[BufferTurns::kBuffers];
    int32_t scale = 0, shownScale = 0;
    BufferTurns turns{*this}; // last: it drops its buffers through the slots
};
