// Batches against one-by-one drawing: random runs of the renderer's own
// operations (every colour kind, bitmap fills of every mapping, sampling
// mode and source depth, the mask stage, random paths under every fill
// rule, clips, matrices, targets of 8 and 32 bits) drawn with bands, the
// batches ended at random points (between setting a fill and using it as
// well), give the pixels and changed boxes of the same run drawn one
// operation at a time. Every argument but the target's pixels and a fill's
// bits is freed as soon as its call returns, so a batch that kept one reads
// freed memory (the sanitizer build reports it). Two threads batching
// their own targets at once each draw what they draw alone, and threads
// that never draw cost the renderer nothing.
#include "render/plume.h"
#include "render/state.h"
#include "tests/render/bitmap_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Compares pixels and changed boxes from two calls of DrawRun that share a seed: one draws with a
// single band and no batch, the other with several bands inside batches. The operations come from
// one generator and the batch cuts from another, so cutting cannot shift the sequence of
// operations. Pictures holds the sources and is read by both runs, Canvas collects what a run
// produced, and ExpectSame compares two of them. The last test is separate and measures resident
// memory while idle threads are parked.
constexpr int W = 72, H = 56;

struct Pictures {
    TestImage deep{37, 29, 24};
    TestImage alpha{23, 17, 32};
    TestImage palettised{16, 12, 8};
    TestImage mono{19, 9, 1};
    TestImage mask{13, 11, 8};
    Pictures() {
        // The fixed seed gives each Pictures the same bytes. Whole rows are filled, padding
        // included: mono is 19 pixels wide in a 4-byte row, so its 13 spare bits are random too.
        std::mt19937 rng(5);
        for (TestImage* im : {&deep, &alpha, &palettised, &mono, &mask})
            for (uint8_t& b : im->bits)
                b = static_cast<uint8_t>(rng());
    }
};

// What a run draws into, and what it read back of the changed box.
struct Canvas {
    // A TestTarget selects itself when built, so the shallow target is left selected until DrawRun
    // makes its own choice. The nonzero start bytes tell a pixel written as zero from one left
    // alone.
    TestTarget deep{W, H, 32, true, 0x33};
    TestTarget shallow{W, H, 8, true, 0x07};
    std::vector<PlumeRect> boxes;
};

// The copy lives on the heap until the caller's scope closes, so the pointer passed to the
// renderer dangles from that closing brace on.
template <class T> std::unique_ptr<T> Copy(const T& value) {
    return std::make_unique<T>(value);
}

// Runs `steps` operations drawn from seed; with bands > 1, inside batches
// that `cuts` ends at random points.
void DrawRun(uint32_t seed, int steps, const Pictures& pics, Canvas& canvas, int bands, uint32_t cuts) {
    // cutRng is consulted in batched runs alone; taking the cuts from rng would give the two runs
    // different operations.
    std::mt19937 rng(seed), cutRng(cuts);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    // Yields points in sixteenths of a pixel, reaching past the target on both sides: with an
    // extent of 72, x runs from -12 to 84.9375, and y from -12 to 68.9375. The compiler may
    // evaluate the two picks in either order, so a seed can draw something else with another
    // compiler.
    auto coord = [&](int extent) {
        return At(pick(extent * 16 + 400) / 16.0 - 12.0, pick(H * 16 + 400) / 16.0 - 12.0);
    };
    PlumeSetBandThreads(bands);
    const bool batched = bands > 1;
    // Opened before the palette and target are set, so those calls already fall inside the batch.
    if (batched) PlumeBeginBatch();
    TestTarget* target = &canvas.deep;
    auto select = [&](TestTarget& t) {
        target = &t;
        auto header = Copy(t.h);
        PlumeSelectTarget(header.get(), t.bits.data(), 2);
        // Unit scale: 0x4000 times a 16.16 coordinate gives 2^30 for one pixel. Selecting a target
        // thus drops the matrix and antialiasing set by earlier steps.
        auto matrix = Copy(PlumeMatrix{0x4000, 0, 0, 0x4000, 0, 0});
        PlumeSetMatrix(matrix.get());
        PlumeSetAntialias(1);
    };
    {
        auto palette = Copy(*PlumeGetDefaultPalette(0));
        PlumeSetPalette(palette.get());
    }
    select(canvas.deep);
    for (int step = 0; step < steps; ++step) {
        // One step in five is preceded by a cut. Half of the cuts flush and leave the batch open,
        // the others close it and open a new one.
        if (batched && cutRng() % 5 == 0) {
            if (cutRng() % 2)
                PlumeFlushBatch();
            else {
                PlumeEndBatch();
                PlumeBeginBatch();
            }
        }
        // Cases 6 and 7 share the bitmap fill, and 11 to 13 fall to the path, so those two come up
        // in two and three steps of fourteen.
        switch (pick(14)) {
        case 0:
            select(pick(2) ? canvas.deep : canvas.shallow);
            break;
        case 1: {
            // The corners are picked independently, so the rectangle may be inverted or reach off
            // the target, such as x0 = 60 with x1 = 10.
            auto clip = Copy(PlumeRect{pick(W) - 4, pick(H) - 4, pick(W + 8), pick(H + 8)});
            PlumeSetClipRect(clip.get());
            break;
        }
        case 2: {
            const double s = 0.5 + pick(100) / 80.0, r = pick(100) / 300.0;
            // Scale runs from 0.5 to 1.7375 with up to 0.33 of rotation. The last two entries are
            // in units of 2^30 a pixel, hence shifts of 0 to 19 whole pixels.
            auto m =
                Copy(PlumeMatrix{static_cast<int32_t>(0x4000 * s), static_cast<int32_t>(0x4000 * r),
                                 static_cast<int32_t>(-0x4000 * r), static_cast<int32_t>(0x4000 * s),
                                 static_cast<int64_t>(pick(20)) << 30, static_cast<int64_t>(pick(20)) << 30});
            PlumeSetMatrix(m.get());
            break;
        }
        case 3:
            PlumeSetAntialias(pick(4) != 0);
            break;
        case 4:
            PlumeSetColour(rng());
            break;
        case 5:
            PlumeSetTransparentColour(rng(), PlumeTransparencyWord(3 + pick(4), pick(256)));
            break;
        case 6:
        case 7: {
            const TestImage* ims[] = {&pics.deep, &pics.alpha, &pics.palettised, &pics.mono};
            const TestImage& im = *ims[pick(4)];
            auto header = Copy(im.h);
            // Empty for the 24- and 32-bit images, which is why null is passed for it below.
            std::vector<RGBQUAD> table(im.palette);
            // Four tables of 256 bytes in one block, at offsets 0, 256, 512 and 768; they are
            // passed together or not at all.
            std::vector<uint8_t> channels(4 * 256);
            for (uint8_t& c : channels)
                c = static_cast<uint8_t>(rng());
            const bool tables = pick(2);
            // Modes 0 to 5 stay in the range the setter accepts; mode 6 would be refused.
            const uint32_t flags = PlumeBitmapFillFlags(pick(6), PlumeTransparencyWord(pick(7), pick(256)));
            const PlumePoint c0 = coord(W), c1 = coord(W), c2 = coord(W), c3 = coord(W);
            const uint8_t* t = tables ? channels.data() : nullptr;
            if (pick(2))
                PlumeSetPerspectiveBitmapFill(header.get(), im.bits.data(), flags, c0, c1, c2, c3, rng(),
                                              table.empty() ? nullptr : table.data(), t,
                                              t ? t + 256 : nullptr, t ? t + 512 : nullptr,
                                              t ? t + 768 : nullptr, pick(9) - 4);
            else
                PlumeSetBitmapFill(header.get(), im.bits.data(), flags, c0, c1, c2, rng(),
                                   table.empty() ? nullptr : table.data(), t, t ? t + 256 : nullptr,
                                   t ? t + 512 : nullptr, t ? t + 768 : nullptr, pick(9) - 4);
            // The mask follows the fill it applies to. Its header copy dies at once, while its
            // bits belong to pics and outlive the run.
            if (pick(3) == 0) {
                auto maskHeader = Copy(pics.mask.h);
                PlumeSetBitmapMask(maskHeader.get(), pics.mask.bits.data(), coord(W), coord(W), coord(W));
            }
            break;
        }
        case 8:
            PlumeResetChangedRect();
            break;
        case 9: {
            // Asks for an answer in mid-batch, so the box must already account for the operations
            // queued before it.
            PlumeRect box;
            PlumeGetChangedRect(&box);
            canvas.boxes.push_back(box);
            break;
        }
        case 10: {
            // The two corners come in no particular order; the second may lie left of or above the
            // first.
            auto corners = std::make_unique<PlumePoint[]>(2);
            corners[0] = coord(W);
            corners[1] = coord(W);
            PlumeFillRect(corners.get());
            break;
        }
        default: {
            // A path of lines and the odd curve, under any of the four rules.
            const int count = 3 + pick(6);
            auto points = std::make_unique<PlumePoint[]>(static_cast<size_t>(count));
            auto verbs = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                points[static_cast<size_t>(i)] = coord(W);
                verbs[static_cast<size_t>(i)] = i == 0 ? PlumeMoveTo : PlumeLineTo;
            }
            // Verbs 1 to 3 become one cubic: point 0 starts it, 1 and 2 are its controls and 3 its
            // end. Later points stay lines.
            if (count >= 4 && pick(3) == 0)
                for (int i = 1; i < 4; ++i)
                    verbs[static_cast<size_t>(i)] = PlumeBezierTo;
            // Rules 0 and 1 each come up seven times in sixteen, 2 and 3 once in sixteen.
            PlumeFillPath(points.get(), verbs.get(), count, pick(8) == 0 ? 2 + pick(2) : pick(2));
            break;
        }
        }
    }
    // The pixels are complete in the canvas only once the batch has ended, and the caller compares
    // them right after this returns.
    if (batched) PlumeEndBatch();
    PlumeSetBandThreads(1);
}

void ExpectSame(const Canvas& one, const Canvas& banded, const std::string& what) {
    EXPECT_EQ(one.deep.bits, banded.deep.bits) << what << ": 32-bit target";
    EXPECT_EQ(one.shallow.bits, banded.shallow.bits) << what << ": 8-bit target";
    // The loop below indexes both lists by the first one's size, so unequal counts must stop here.
    ASSERT_EQ(one.boxes.size(), banded.boxes.size()) << what;
    for (size_t i = 0; i < one.boxes.size(); ++i) {
        const PlumeRect &a = one.boxes[i], &b = banded.boxes[i];
        EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1)
            << what << ": changed box " << i;
    }
}

TEST(Bands, RandomRunsInBatchesDrawWhatTheyDrawOneByOne) {
    const Pictures pics;
    for (uint32_t seed = 1; seed <= 24; ++seed)
        for (int bands : {3, 7}) {
            Canvas one, banded;
            DrawRun(seed, 160, pics, one, 1, 0);
            DrawRun(seed, 160, pics, banded, bands, seed * 31 + static_cast<uint32_t>(bands));
            ExpectSame(one, banded, "seed " + std::to_string(seed) + ", " + std::to_string(bands) + " bands");
        }
}

TEST(Bands, TwoThreadsBatchTheirOwnTargetsAtOnce) {
    const Pictures pics;
    Canvas alone[2];
    for (int i = 0; i < 2; ++i)
        DrawRun(100 + static_cast<uint32_t>(i), 400, pics, alone[i], 1, 0);
    Canvas together[2];
    std::thread threads[2];
    // i is captured by value, since the loop changes it while the thread may still be starting.
    // The rest is captured by reference and outlives the joins.
    for (int i = 0; i < 2; ++i)
        threads[i] =
            std::thread([&, i] { DrawRun(100 + static_cast<uint32_t>(i), 400, pics, together[i], 3, 7); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 2; ++i)
        ExpectSame(alone[i], together[i], "thread " + std::to_string(i));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PAVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test has a condition of its own because a preprocessor without __has_feature could
// not parse the call, even after a defined() check on the same line.
#define PAVO_SANITIZED 1
#endif
#endif

#ifndef PAVO_SANITIZED
// Takes the number after "VmRSS:" in the Linux status file, where stol skips the blanks and stops
// at the unit. Gives -1 if there is no such line.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
#endif

TEST(Bands, ThreadsThatNeverDrawCostTheRendererNothing) {
#ifdef PAVO_SANITIZED
    GTEST_SKIP() << "the sanitizers give every thread memory of their own";
#else
    // This thread draws, so the renderer is there in full.
    TestTarget target(W, H, 32, true);
    PlumeSetColour(0xFFFFFF);
    FillQuad(At(1, 1), At(60, 5), At(50, 50), At(3, 40));
    constexpr int Threads = 32;
    std::mutex lock;
    std::condition_variable cv;
    int started = 0;
    bool release = false;
    // Read after the drawing above, so memory the renderer took for this thread is not charged to
    // the idle ones.
    const long before = ResidentKiB();
    std::vector<std::thread> idle;
    for (int i = 0; i < Threads; ++i)
        idle.emplace_back([&] {
            std::unique_lock<std::mutex> hold(lock);
            ++started;
            // The main thread and the idle ones wait on the same variable; waking just one could
            // pick an idle thread and leave the main thread asleep.
            cv.notify_all();
            cv.wait(hold, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> hold(lock);
        cv.wait(hold, [&] { return started == Threads; });
    }
    // The threads are still parked here, so whatever they cost is resident.
    const long after = ResidentKiB();
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    cv.notify_all();
    for (std::thread& t : idle)
        t.join();
    // Integer division lets the total grow by up to 2079 KiB for 32 threads.
    EXPECT_LE((after - before) / Threads, 64)
        << before << " KiB before, " << after << " KiB with the threads";
#endif
}

} // namespace
