// Frames in bands over threads: takes the notes of a recorded frame, cuts
// the rows they draw into bands of about equal work, and draws the notes
// once per band, each band with a state of its own, so that the bands fill
// side by side exactly what one thread would have filled. Every note
// carries what its draw needs (the target, clip, matrix, fill, colour and
// palette tables, copied when it was noted), so nothing a band draws
// depends on the state it starts from or on where a batch began or ended.
#include "render/batch.h"

#include "render/bitmapfill.h"
#include "render/context.h"
#include "render/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// The saver's frame: one every 15 ms. Of it, the rest of the frame
// (noting the operations, animating, presenting) is given at least 4 ms.
constexpr double FrameMs = 15.0;
constexpr double LeastBesidesMs = 4.0;

constexpr uint32_t None = UINT32_MAX;

// What a draw reads of the context record and the colour state, but for
// the palette tables: copied into every note that follows a change.
struct DrawSetup {
    uint8_t* bits;
    PlumeMatrix matrix;
    PlumeRect clip, clipDevice;
    int32_t FillKind, transparencyType, ditherOriginX, ditherOriginY, DepthClass;
    int32_t width, height, widthDevice, heightDevice, stride, Format16, flatness;
    uint32_t colourWord, ditherPattern[4];
    uint8_t paletteMode, antialias, unused[2];
};
// No padding: notes compare their setups byte by byte.
static_assert(std::has_unique_object_representations_v<DrawSetup>);

// The setup's fields between the state and a note: one list of names for
// both ways, the note's members named as the state's.
template <class From, class To> void CopySetup(const From& from, To& to) {
    to.bits = from.bits;
    to.matrix = from.matrix;
    to.clip = from.clip;
    to.clipDevice = from.clipDevice;
    to.FillKind = from.FillKind;
    to.transparencyType = from.transparencyType;
    to.ditherOriginX = from.ditherOriginX;
    to.ditherOriginY = from.ditherOriginY;
    to.DepthClass = from.DepthClass;
    to.width = from.width;
    to.height = from.height;
    to.widthDevice = from.widthDevice;
    to.heightDevice = from.heightDevice;
    to.stride = from.stride;
    to.Format16 = from.Format16;
    to.flatness = from.flatness;
    to.colourWord = from.colourWord;
    std::memcpy(to.ditherPattern, from.ditherPattern, sizeof to.ditherPattern);
    to.paletteMode = from.paletteMode;
    to.antialias = from.antialias;
}

DrawSetup SetupOf(const PlumeState& st) {
    DrawSetup d{};
    CopySetup(st, d);
    return d;
}

void Apply(PlumeState& st, const DrawSetup& d) {
    CopySetup(d, st);
    st.clipList = nullptr;
}

// One draw of the frame and the indices of what it draws with.
struct Note {
    bool rect;
    int32_t count = 0, fillRule = 0;
    PlumePoint corners[2]{};
    size_t at = 0; // into the points and verbs
    FillBox box{}; // the rows and columns it fills
    uint32_t setup = None, fill = None, palette = None;
};

double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Processor time of the calling thread: what drawing costs, not how long
// the thread waited for a core on a busy machine.
double ThreadMs() {
    return ClockMs(CLOCK_THREAD_CPUTIME_ID);
}

// Time as the frame sees it: noting, the bands' drawing from start to end.
double WallMs() {
    return ClockMs(CLOCK_MONOTONIC);
}

int32_t MaxThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(1, static_cast<int32_t>(cores / 2));
}

// Workers that take bands while a flush runs; the flushing thread takes
// bands too. Each worker draws with a state of its own, made on the worker
// and bound there. Made when first needed, ended with their recorder.
class BandPool {
  public:
    using Job = std::function<void(size_t band, PlumeState& st)>;

    ~BandPool() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    // Runs job(0 .. count - 1) on up to `helpers` workers and this thread,
    // which draws with `own`.
    void Run(size_t count, int32_t helpers, PlumeState& own, const Job& work) {
        while (static_cast<int32_t>(threads.size()) < helpers)
            threads.emplace_back([this] { Work(); });
        {
            std::lock_guard<std::mutex> hold(lock);
            job = &work;
            bandCount = count;
            nextBand = 0;
            finished = 0;
            ++generation;
        }
        wake.notify_all();
        PlumeState* mine = PlumeBindState(&own);
        TakeBands(own);
        PlumeBindState(mine);
        std::unique_lock<std::mutex> hold(lock);
        done.wait(hold, [this] { return finished == bandCount; });
        job = nullptr;
    }

  private:
    void TakeBands(PlumeState& st) {
        for (;;) {
            size_t band;
            const Job* work;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (nextBand >= bandCount) return;
                band = nextBand++;
                work = job;
            }
            (*work)(band, st);
            bool last;
            {
                std::lock_guard<std::mutex> hold(lock);
                last = ++finished == bandCount;
            }
            if (last) done.notify_one();
        }
    }

    void Work() {
        const std::unique_ptr<PlumeState> st(PlumeCreateState());
        PlumeBindState(st.get());
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [&] { return stop || generation != seen; });
                if (stop) break;
                seen = generation;
            }
            TakeBands(*st);
        }
        PlumeBindState(nullptr);
    }

    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake, done;
    const Job* job = nullptr;
    uint64_t generation = 0;
    size_t bandCount = 0, nextBand = 0, finished = 0;
    bool stop = false;
};

template <class T> uint32_t Push(std::vector<T>& v, const T& value) {
    v.push_back(value);
    return static_cast<uint32_t>(v.size() - 1);
}

} // namespace

// The batch of one state: its notes, the copies they index, the bands and
// the workers that draw them, and the timing the automatic count follows.
class BatchRecorder {
  public:
    std::vector<Note> notes;
    std::vector<PlumePoint> points;
    std::vector<uint8_t> verbs;
    std::vector<DrawSetup> setups;
    std::vector<BitmapFillParams> fills;
    std::vector<PlumeContext> palettes;     // the record whole, for its palette tables
    uint64_t fillSeen = 0, paletteSeen = 0; // generations of the last copies

    std::vector<RowBand> bands;
    std::vector<double> bandMs;
    std::vector<int64_t> rowWork;
    BandPool pool;
    std::unique_ptr<PlumeState> flushState{PlumeCreateState()}; // the bands the flushing thread draws

    int32_t setting = 1;   // PlumeSetBandThreads
    int32_t automatic = 1; // bands the automatic setting uses now
    int32_t lastBands = 1;
    bool direct = false;    // this frame draws straight away (one band)
    double directStart = 0; // ThreadMs when it began
    double recordStart = 0; // WallMs when a recorded frame began
    double presenting = 0;  // PlumeNotePresentTime since this frame began
    double presentMs = 0;   // what the last frame's presenting took

    void Clear() {
        notes.clear();
        points.clear();
        verbs.clear();
        setups.clear();
        fills.clear();
        palettes.clear();
        fillSeen = paletteSeen = 0;
    }

    int32_t BandsWanted() const { return setting == 0 ? automatic : setting; }

    void Adapt(double workMs, double wallMs, double besidesMs) {
        if (setting != 0) return;
        automatic = AutomaticBands(automatic, workMs, wallMs, BandBudgetMs(besidesMs), MaxThreads());
    }

    // Copies of what the draw about to be noted reads, where it changed
    // since the last note.
    void Add(PlumeState& st, ::Note n) {
        const DrawSetup now = SetupOf(st);
        if (setups.empty() || std::memcmp(&setups.back(), &now, sizeof now) != 0) setups.push_back(now);
        n.setup = static_cast<uint32_t>(setups.size() - 1);
        if (st.FillKind >= FillAffineBitmap) {
            if (fills.empty() || fillSeen != st.fillGeneration) {
                fills.push_back(st.bitmap);
                fillSeen = st.fillGeneration;
            }
            n.fill = static_cast<uint32_t>(fills.size() - 1);
        }
        // Only pictures on 8-bit targets read the palette tables (flat
        // colours carry their pattern).
        if (st.DepthClass == Depth8Bit) {
            if (palettes.empty() || paletteSeen != st.paletteGeneration) {
                palettes.push_back(st);
                paletteSeen = st.paletteGeneration;
            }
            n.palette = static_cast<uint32_t>(palettes.size() - 1);
        }
        notes.push_back(n);
    }

    // Draws the notes that reach the rows of `rows` with st, copying in each
    // note's setup, fill and palette as they change.
    void DrawBand(PlumeState& st, RowBand rows) const {
        uint32_t setup = None, fill = None, palette = None;
        st.band = rows;
        for (const ::Note& n : notes) {
            if (n.box.y1 <= rows.y0 || n.box.y0 >= rows.y1) continue;
            if (n.palette != None && n.palette != palette) {
                static_cast<PlumeContext&>(st) = palettes[n.palette];
                palette = n.palette;
                setup = None;
            }
            if (n.setup != setup) {
                Apply(st, setups[n.setup]);
                setup = n.setup;
            }
            if (n.fill != None && n.fill != fill) {
                static_cast<BitmapFillParams&>(st.bitmap) = fills[n.fill];
                BuildFillRows(st.bitmap);
                fill = n.fill;
            }
            if (n.rect)
                FillRectOn(st, n.corners);
            else
                FillPathOn(st, &points[n.at], &verbs[n.at], n.count, n.fillRule);
        }
        st.band = AllRows;
    }

    // Cuts the rows the notes draw into `count` bands of about equal area.
    void CutBands(int32_t count) {
        int32_t top = INT32_MAX, bottom = INT32_MIN;
        for (const ::Note& n : notes) {
            top = std::min(top, n.box.y0);
            bottom = std::max(bottom, n.box.y1);
        }
        bands.clear();
        if (top >= bottom || count <= 1) {
            bands.push_back(AllRows);
            return;
        }
        const size_t rows = static_cast<size_t>(bottom - top);
        rowWork.assign(rows + 1, 0);
        int64_t total = 0;
        for (const ::Note& n : notes) {
            const int64_t width = std::max(1, n.box.x1 - n.box.x0);
            rowWork[static_cast<size_t>(n.box.y0 - top)] += width;
            rowWork[static_cast<size_t>(n.box.y1 - top)] -= width;
            total += width * (n.box.y1 - n.box.y0);
        }
        int32_t from = INT32_MIN;
        int64_t running = 0, perRow = 0;
        for (size_t y = 0; y < rows && static_cast<int32_t>(bands.size()) + 1 < count; ++y) {
            perRow += rowWork[y];
            running += perRow;
            // The next cut where the work so far reaches its share.
            if (running * count >= total * (static_cast<int64_t>(bands.size()) + 1)) {
                const int32_t cut = top + static_cast<int32_t>(y) + 1;
                bands.push_back({from, cut});
                from = cut;
            }
        }
        bands.push_back({from, INT32_MAX});
    }

    void Flush() {
        if (notes.empty()) return;
        const double recordMs = WallMs() - recordStart;
        CutBands(BandsWanted());
        const size_t count = bands.size();
        bandMs.assign(count, 0.0);
        const double drawStart = WallMs();
        pool.Run(count, std::min<int32_t>(static_cast<int32_t>(count), MaxThreads()) - 1, *flushState,
                 [this](size_t band, PlumeState& st) {
                     const double t0 = ThreadMs();
                     DrawBand(st, bands[band]);
                     bandMs[band] = ThreadMs() - t0;
                 });
        const double drawMs = WallMs() - drawStart;
        lastBands = static_cast<int32_t>(count);
        double work = 0;
        for (double ms : bandMs)
            work += ms;
        Adapt(work, drawMs, recordMs + presentMs);
        Clear();
        recordStart = WallMs();
    }
};

void BatchRecorderDelete::operator()(BatchRecorder* batch) const {
    delete batch;
}

namespace {

BatchRecorder& RecorderOf(PlumeState& st) {
    if (!st.batch) st.batch.reset(new BatchRecorder);
    return *st.batch;
}

} // namespace

void RecordFillRect(PlumeState& st, const PlumePoint* corners) {
    if (!corners || st.lastFill.y0 >= st.lastFill.y1) return;
    Note n{true};
    n.corners[0] = corners[0];
    n.corners[1] = corners[1];
    n.box = st.lastFill;
    RecorderOf(st).Add(st, n);
}

void RecordFillPath(PlumeState& st, const PlumePoint* points, const uint8_t* verbs, int count, int fillRule) {
    if (!points || !verbs || count <= 0 || st.lastFill.y0 >= st.lastFill.y1) return;
    BatchRecorder& r = RecorderOf(st);
    Note n{false};
    n.at = r.points.size();
    r.points.insert(r.points.end(), points, points + count);
    r.verbs.insert(r.verbs.end(), verbs, verbs + count);
    n.count = count;
    n.fillRule = fillRule;
    n.box = st.lastFill;
    r.Add(st, n);
}

// ---------------------------------------------------------------- interface

int PlumeSetBandThreads(int threads) {
    BatchRecorder& r = RecorderOf(PlumeCurrentState());
    r.setting = std::max(0, threads);
    if (r.setting == 0) r.automatic = 1;
    return 0;
}

int PlumeBeginBatch() {
    PlumeState& st = PlumeCurrentState();
    BatchRecorder& r = RecorderOf(st);
    r.presentMs = r.presenting;
    r.presenting = 0;
    // A batch left open is drawn now; a frame with no end tells nothing of its work.
    r.direct = false;
    PlumeEndBatch();
    r.Clear();
    r.direct = r.BandsWanted() <= 1;
    if (r.direct) {
        r.directStart = ThreadMs();
        return 0;
    }
    r.recordStart = WallMs();
    st.recording = true;
    st.band = {0, 0};
    return 0;
}

int PlumeFlushBatch() {
    PlumeState& st = PlumeCurrentState();
    if (st.recording) st.batch->Flush();
    return 0;
}

int PlumeEndBatch() {
    PlumeState& st = PlumeCurrentState();
    if (!st.batch) return 0;
    BatchRecorder& r = *st.batch;
    if (r.direct) {
        r.direct = false;
        r.lastBands = 1;
        const double work = ThreadMs() - r.directStart;
        r.Adapt(work, work, r.presentMs);
        return 0;
    }
    if (!st.recording) return 0;
    r.Flush();
    st.recording = false;
    st.band = AllRows;
    return 0;
}

void PlumeNotePresentTime(double ms) {
    if (ms > 0 && ms < 1e6) RecorderOf(PlumeCurrentState()).presenting += ms;
}

int PlumeLastBatchBands() {
    PlumeState& st = PlumeCurrentState();
    return st.batch ? st.batch->lastBands : 1;
}

// The automatic count follows the last frame: as many bands as keep each
// band's work within the budget, one more while the bands together still
// took longer than it (they are rarely even, and share the machine), one
// fewer once both work and time clearly fit in fewer.
int32_t AutomaticBands(int32_t current, double workMs, double wallMs, double budgetMs, int32_t most) {
    auto want = static_cast<int32_t>(std::min(workMs / budgetMs, 1e6)) + 1;
    if (wallMs > budgetMs) want = std::max(want, current + 1);
    if (want > current) return std::min(want, most);
    if (current > 1 && workMs < 0.75 * budgetMs * (current - 1) &&
        wallMs * current < 0.75 * budgetMs * (current - 1))
        return current - 1;
    return current;
}

double BandBudgetMs(double besidesMs) {
    return std::max(3.0, FrameMs - std::max(LeastBesidesMs, besidesMs + 1.0));
}
