// The buffers that take turns with a compositor, against a compositor that
// keeps what it shows for a while and gives buffers back late and out of
// order: after every frame the buffer shown holds the whole surface, and
// the damage covers every pixel that changed since the frame before.
#include "platform/shmpresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>

namespace {

constexpr int32_t kWidth = 61, kHeight = 37;

class FakeCompositor : public BufferTurns::Sink {
  public:
    void* Make(int index, int32_t width, int32_t height) override {
        if (refuse) return nullptr;
        auto& b = buffers[index];
        b.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        ++made;
        return b.data();
    }
    void Drop(int index) override {
        buffers[index].clear();
        held.erase(std::remove(held.begin(), held.end(), index), held.end());
    }
    void Show(int index, const QRegion& damage) override {
        EXPECT_EQ(std::count(held.begin(), held.end(), index), 0)
            << "buffer " << index << " shown while held";
        held.push_back(index);
        shown = index;
        lastDamage = damage;
        ++shows;
    }

    std::vector<uint32_t> buffers[BufferTurns::kBuffers];
    std::deque<int> held; // oldest first; the last is on screen
    int shown = -1;
    QRegion lastDamage;
    int shows = 0, made = 0;
    bool refuse = false;
};

// A 32-bit surface, rows bottom-up as the renderer keeps them.
struct Surface {
    int32_t width, height;
    std::vector<uint32_t> rows;
    Surface(int32_t w, int32_t h)
        : width(w), height(h), rows(static_cast<size_t>(w) * static_cast<size_t>(h + 1)) {}
    x11::SurfacePixels Pixels() const {
        x11::SurfacePixels p;
        p.bits = reinterpret_cast<const uint8_t*>(rows.data());
        p.stride = width * 4;
        p.width = width;
        p.height = height;
        return p;
    }
    // The pixel on window line y.
    uint32_t At(int32_t x, int32_t y) const { return rows[static_cast<size_t>(height - 1 - y) * width + x]; }
    // Paints window lines top..top+h-1 and answers the copy that shows them.
    x11::SurfaceCopy Paint(int32_t left, int32_t top, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t y = std::max(top, 0); y < std::min(top + h, height); ++y)
            for (int32_t x = std::max(left, 0); x < std::min(left + w, width); ++x)
                rows[static_cast<size_t>(height - 1 - y) * width + x] = colour;
        return {left, height - top - h, w, h, left, top};
    }
    x11::SurfaceCopy Whole() const { return {0, 0, width, height, 0, 0}; }
};

// Every pixel of the buffer on screen is the surface's; and where it differs
// from the frame shown before, the damage says so.
void ExpectShowsSurface(const FakeCompositor& c, const Surface& s, const std::vector<uint32_t>& before,
                        const char* what, int frame) {
    ASSERT_GE(c.shown, 0);
    const std::vector<uint32_t>& b = c.buffers[c.shown];
    ASSERT_EQ(b.size(), static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    int wrong = 0, undamaged = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const size_t i = static_cast<size_t>(y) * s.width + x;
            wrong += b[i] != s.At(x, y);
            undamaged += !before.empty() && b[i] != before[i] && !c.lastDamage.contains(QPoint(x, y));
        }
    EXPECT_EQ(wrong, 0) << what << ", frame " << frame;
    EXPECT_EQ(undamaged, 0) << what << ", frame " << frame;
}

} // namespace

TEST(BufferTurns, TheBufferShownHoldsTheWholeSurfaceWhateverTheCompositorKeeps) {
    // How many buffers the compositor keeps before it gives the oldest back,
    // and how often it gives back out of order.
    struct Case {
        const char* what;
        size_t keeps;
        bool shuffle;
    } cases[] = {
        {"gives each back at once", 0, false},
        {"keeps the one on screen", 1, false},
        {"keeps two", 2, false},
        {"keeps all it can, gives back at random", 3, true},
    };
    for (const Case& k : cases) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::mt19937 random(seed);
            FakeCompositor compositor;
            BufferTurns turns(compositor);
            Surface surface(kWidth, kHeight);
            turns.Resize(kWidth, kHeight);
            std::vector<uint32_t> before;
            int whole = 0; // the first frame of a window shows all of it
            for (int frame = 0; frame < 150; ++frame) {
                std::vector<x11::SurfaceCopy> copies;
                if (whole == frame) copies.push_back(surface.Whole());
                const int n = static_cast<int>(random() % 4);
                for (int i = 0; i < n; ++i) {
                    // Some reach past the edges, as a widened rectangle may.
                    const int32_t left = static_cast<int32_t>(random() % (kWidth + 8)) - 4;
                    const int32_t top = static_cast<int32_t>(random() % (kHeight + 8)) - 4;
                    const int32_t w = 1 + static_cast<int32_t>(random() % 20);
                    const int32_t h = 1 + static_cast<int32_t>(random() % 14);
                    copies.push_back(surface.Paint(left, top, w, h, random() | 1));
                }
                const int shows = compositor.shows;
                turns.Present(surface.Pixels(), copies.data(), copies.size());
                if (compositor.shows != shows) {
                    ExpectShowsSurface(compositor, surface, before, k.what, frame);
                    before = compositor.buffers[compositor.shown];
                }
                // The compositor gives back what it no longer needs.
                if (k.shuffle && compositor.held.size() > 1 && random() % 2)
                    std::swap(compositor.held[0], compositor.held[random() % (compositor.held.size() - 1)]);
                while (compositor.held.size() > k.keeps ||
                       (k.shuffle && !compositor.held.empty() && random() % 3 == 0)) {
                    const int index = compositor.held.front();
                    compositor.held.pop_front();
                    // A frame that waited and may have no frame after it:
                    // the owner shows everything again, a frame later (its
                    // message comes through the event loop).
                    if (turns.Released(index)) whole = frame + 2;
                }
            }
            EXPECT_LE(compositor.made, BufferTurns::kBuffers);
        }
    }
}

TEST(BufferTurns, ANewSizeOrAFrameFromElsewhereStartsAfresh) {
    FakeCompositor compositor;
    BufferTurns turns(compositor);
    Surface small(20, 10);
    turns.Resize(20, 10);
    x11::SurfaceCopy c = small.Paint(0, 0, 20, 10, 0x123456);
    turns.Present(small.Pixels(), &c, 1);
    ExpectShowsSurface(compositor, small, {}, "first", 0);
    compositor.held.clear();
    turns.Released(compositor.shown);

    // A new size: new buffers, the first frame shows all of it.
    Surface large(kWidth, kHeight);
    turns.Resize(kWidth, kHeight);
    c = large.Paint(0, 0, kWidth, kHeight, 0x654321);
    turns.Present(large.Pixels(), &c, 1);
    ExpectShowsSurface(compositor, large, {}, "resized", 1);
    EXPECT_EQ(compositor.made, 2);

    // Something else was shown in between (Qt's own store): no buffer is
    // trusted, nothing is copied from one.
    c = large.Paint(3, 4, 5, 6, 0x777777);
    turns.Present(large.Pixels(), &c, 1);
    turns.Forget();
    const x11::SurfaceCopy all = large.Whole();
    turns.Present(large.Pixels(), &all, 1);
    ExpectShowsSurface(compositor, large, {}, "after another's frame", 2);

    // No memory for buffers of a new size for a while: nothing is shown
    // meanwhile, and the first frame that finds memory shows the whole
    // surface, however many frames waited (more than are kept one by one).
    compositor.refuse = true;
    Surface other(kHeight, kWidth);
    turns.Resize(kHeight, kWidth);
    for (int waited : {3, 200}) {
        const int shows = compositor.shows;
        for (int i = 0; i < waited; ++i) {
            c = other.Paint(i % kHeight, (i * 7) % kWidth, 3, 2,
                            0x10000u * static_cast<uint32_t>(i + waited));
            EXPECT_EQ(turns.Present(other.Pixels(), &c, 1), 0u);
        }
        EXPECT_EQ(compositor.shows, shows);
        compositor.refuse = false;
        c = other.Paint(1, 1, 1, 1, 0xABCDEF);
        turns.Present(other.Pixels(), &c, 1);
        ExpectShowsSurface(compositor, other, {}, "after waiting for memory", waited);
        // The next size, no memory again.
        turns.Resize(kHeight, kWidth + 1);
        turns.Resize(kHeight, kWidth);
        compositor.refuse = true;
    }
}
