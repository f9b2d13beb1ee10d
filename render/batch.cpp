// Frames in bands over threads: takes the notes of a recorded frame, cuts
// the rows they draw into bands of about equal work, and replays the notes
// once per band, each on a thread with its own renderer state, so that the
// bands fill side by side exactly what one thread would have filled.
#include "render/batch.h"

#include "render/bitmapfill.h"
#include "render/context.h"
#include "render/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

constinit thread_local bool PlumeRecording = false;
constinit thread_local FillBox PlumeLastFill = {0, 0, 0, 0};

namespace {

// The saver's frame: one every 15 ms. Of it, the rest of the frame
// (noting the operations, animating, presenting) is given at least 4 ms.
constexpr double FrameMs = 15.0;
constexpr double LeastBesidesMs = 4.0;

enum class Op : uint8_t {
    SelectTarget,
    Antialias,
    Matrix,
    Clip,
    Palette,
    DefaultPalette,
    Colour,
    TransparentColour,
    BitmapFill,
    FillRect,
    FillPath,
};

struct Note {
    Op op;
    int32_t a = 0; // flag, format16, count, fill rule
    uint32_t u = 0, v = 0;
    const void* p = nullptr; // header
    void* bits = nullptr;
    PlumeMatrix matrix{};
    PlumeRect rect{};
    PlumePoint corners[2]{};
    size_t at = 0; // into the side buffers: points and verbs, palettes, fills
    FillBox box{}; // draws: the rows and columns they fill
};

struct Recorder {
    std::vector<Note> notes;
    std::vector<PlumePoint> points;
    std::vector<uint8_t> verbs;
    std::vector<LOGPALETTE> palettes;
    std::vector<BitmapFillArgs> fills;
    std::vector<RGBQUAD> colours;

    // The state a band starts from: the context as it was when recording began.
    PlumeContext start{};
    uint32_t startWord = 0;
    uint32_t startPattern[4] = {};

    std::vector<RowBand> bands;
    std::vector<double> bandMs;
    std::vector<int64_t> rowWork;

    int32_t setting = 1;   // PlumeSetBandThreads
    int32_t automatic = 1; // bands the automatic setting uses now
    int32_t lastBands = 1;
    bool pending = false;   // notes not yet drawn
    bool direct = false;    // this frame draws straight away (one band)
    double directStart = 0; // ThreadMs when it began
    double recordStart = 0; // WallMs when a recorded frame began
    double presenting = 0;  // PlumeNotePresentTime since this frame began
    double presentMs = 0;   // what the last frame's presenting took

    void Clear() {
        notes.clear();
        points.clear();
        verbs.clear();
        palettes.clear();
        fills.clear();
        colours.clear();
    }
};

Recorder Batch;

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

// ---------------------------------------------------------------- replay

void Replay(const Note& n) {
    switch (n.op) {
    case Op::SelectTarget:
        PlumeSelectTarget(static_cast<const BITMAPINFOHEADER*>(n.p), n.bits, n.a);
        break;
    case Op::Antialias:
        PlumeSetAntialias(n.a);
        break;
    case Op::Matrix:
        PlumeSetMatrix(&n.matrix);
        break;
    case Op::Clip:
        PlumeSetClipRect(&n.rect);
        break;
    case Op::Palette:
        PlumeSetPalette(&Batch.palettes[n.at]);
        break;
    case Op::DefaultPalette:
        PlumeGetDefaultPalette(n.a);
        break;
    case Op::Colour:
        PlumeSetColour(n.u);
        break;
    case Op::TransparentColour:
        PlumeSetTransparentColour(n.u, n.v);
        break;
    case Op::BitmapFill:
        PlumeSetBitmapFillFrom(Batch.fills[n.at]);
        break;
    case Op::FillRect:
        PlumeFillRect(n.corners);
        break;
    case Op::FillPath:
        PlumeFillPath(&Batch.points[n.at], &Batch.verbs[n.at], n.a, static_cast<int>(n.u));
        break;
    }
}

bool Draws(const Note& n) {
    return n.op == Op::FillRect || n.op == Op::FillPath;
}

void RunBand(size_t band) {
    const double t0 = ThreadMs();
    const Recorder& r = Batch;
    Plume = r.start;
    // A bitmap fill's state is not carried over: every frame sets its own.
    if (Plume.FillKind >= FillAffineBitmap) Plume.FillKind = FillNone;
    PlumeColourWord = r.startWord;
    std::memcpy(DitherPattern, r.startPattern, sizeof DitherPattern);
    const RowBand rows = r.bands[band];
    PlumeBand = rows;
    for (const Note& n : r.notes) {
        if (Draws(n) && (n.box.y1 <= rows.y0 || n.box.y0 >= rows.y1)) continue;
        Replay(n);
    }
    PlumeBand = AllRows;
    Batch.bandMs[band] = ThreadMs() - t0;
}

// ---------------------------------------------------------------- threads

// Workers that take bands while a flush runs; the flushing thread takes
// bands too. Made when first needed, ended at exit.
class BandPool {
  public:
    ~BandPool() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    // Runs RunBand(0 .. count - 1) on up to `helpers` workers and this thread.
    void Run(size_t count, int32_t helpers) {
        while (static_cast<int32_t>(threads.size()) < helpers)
            threads.emplace_back([this] { Work(); });
        {
            std::lock_guard<std::mutex> hold(lock);
            bandCount = count;
            nextBand = 0;
            finished = 0;
            ++generation;
        }
        wake.notify_all();
        TakeBands();
        std::unique_lock<std::mutex> hold(lock);
        done.wait(hold, [this] { return finished == bandCount; });
    }

  private:
    void TakeBands() {
        for (;;) {
            size_t band;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (nextBand >= bandCount) return;
                band = nextBand++;
            }
            RunBand(band);
            bool last;
            {
                std::lock_guard<std::mutex> hold(lock);
                last = ++finished == bandCount;
            }
            if (last) done.notify_one();
        }
    }

    void Work() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [&] { return stop || generation != seen; });
                if (stop) return;
                seen = generation;
            }
            TakeBands();
        }
    }

    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake, done;
    uint64_t generation = 0;
    size_t bandCount = 0, nextBand = 0, finished = 0;
    bool stop = false;
};

BandPool& Pool() {
    static BandPool pool;
    return pool;
}

// Cuts the rows the notes draw into `count` bands of about equal area.
void CutBands(int32_t count) {
    Recorder& r = Batch;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const Note& n : r.notes)
        if (Draws(n)) {
            top = std::min(top, n.box.y0);
            bottom = std::max(bottom, n.box.y1);
        }
    r.bands.clear();
    if (top >= bottom || count <= 1) {
        r.bands.push_back(AllRows);
        return;
    }
    const size_t rows = static_cast<size_t>(bottom - top);
    r.rowWork.assign(rows + 1, 0);
    int64_t total = 0;
    for (const Note& n : r.notes) {
        if (!Draws(n)) continue;
        const int64_t width = std::max(1, n.box.x1 - n.box.x0);
        r.rowWork[static_cast<size_t>(n.box.y0 - top)] += width;
        r.rowWork[static_cast<size_t>(n.box.y1 - top)] -= width;
        total += width * (n.box.y1 - n.box.y0);
    }
    int32_t from = INT32_MIN;
    int64_t running = 0, perRow = 0, done = 0;
    for (size_t y = 0; y < rows && static_cast<int32_t>(r.bands.size()) + 1 < count; ++y) {
        perRow += r.rowWork[y];
        running += perRow;
        // The next cut where the work so far reaches its share.
        if (running * count >= total * (static_cast<int64_t>(r.bands.size()) + 1)) {
            const int32_t cut = top + static_cast<int32_t>(y) + 1;
            r.bands.push_back({from, cut});
            from = cut;
            done = running;
        }
    }
    (void)done;
    r.bands.push_back({from, INT32_MAX});
}

int32_t BandsWanted() {
    const Recorder& r = Batch;
    return r.setting == 0 ? r.automatic : r.setting;
}

void Adapt(double workMs, double wallMs, double besidesMs) {
    Recorder& r = Batch;
    if (r.setting != 0) return;
    r.automatic = AutomaticBands(r.automatic, workMs, wallMs, BandBudgetMs(besidesMs), MaxThreads());
}

template <class T> size_t Push(std::vector<T>& v, const T& value) {
    v.push_back(value);
    return v.size() - 1;
}

void Add(Note n) {
    Batch.notes.push_back(n);
    Batch.pending = true;
}

} // namespace

// ---------------------------------------------------------------- notes

void RecordSelectTarget(const BITMAPINFOHEADER* header, void* bits, int format16) {
    Note n{Op::SelectTarget};
    n.p = header;
    n.bits = bits;
    n.a = format16;
    Add(n);
}
void RecordAntialias(int flag) {
    Note n{Op::Antialias};
    n.a = flag;
    Add(n);
}
void RecordMatrix(const PlumeMatrix& matrix) {
    Note n{Op::Matrix};
    n.matrix = matrix;
    Add(n);
}
void RecordClip(const PlumeRect& clip) {
    Note n{Op::Clip};
    n.rect = clip;
    Add(n);
}
void RecordPalette(const LOGPALETTE& palette) {
    Note n{Op::Palette};
    n.at = Push(Batch.palettes, palette);
    Add(n);
}
void RecordDefaultPalette(int modeFlag) {
    Note n{Op::DefaultPalette};
    n.a = modeFlag;
    Add(n);
}
void RecordColour(uint32_t colour) {
    Note n{Op::Colour};
    n.u = colour;
    Add(n);
}
void RecordTransparentColour(uint32_t colour, uint32_t transparency) {
    Note n{Op::TransparentColour};
    n.u = colour;
    n.v = transparency;
    Add(n);
}
void RecordBitmapFill(const BitmapFillArgs& args) {
    BitmapFillArgs f = args;
    Note n{Op::BitmapFill};
    if (f.colourTable) {
        // As many entries as the fill reads: 2^bits of a palettised picture.
        const int bits = f.header ? f.header->biBitCount : 0;
        const size_t entries = bits >= 1 && bits <= 8 ? size_t{1} << bits : 0;
        const size_t at = Batch.colours.size();
        Batch.colours.insert(Batch.colours.end(), f.colourTable, f.colourTable + entries);
        f.colourTable = nullptr;
        n.v = static_cast<uint32_t>(at); // the copy's place, fixed up at the flush
        n.u = 1;
    }
    n.at = Push(Batch.fills, f);
    Add(n);
}
void RecordFillRect(const PlumePoint* corners) {
    if (!corners || PlumeLastFill.y0 >= PlumeLastFill.y1) return;
    Note n{Op::FillRect};
    n.corners[0] = corners[0];
    n.corners[1] = corners[1];
    n.box = PlumeLastFill;
    Add(n);
}
void RecordFillPath(const PlumePoint* points, const uint8_t* verbs, int count, int fillRule) {
    if (!points || !verbs || count <= 0 || PlumeLastFill.y0 >= PlumeLastFill.y1) return;
    Note n{Op::FillPath};
    n.at = Batch.points.size();
    Batch.points.insert(Batch.points.end(), points, points + count);
    Batch.verbs.insert(Batch.verbs.end(), verbs, verbs + count);
    n.a = count;
    n.u = static_cast<uint32_t>(fillRule);
    n.box = PlumeLastFill;
    Add(n);
}

// ---------------------------------------------------------------- interface

int PlumeSetBandThreads(int threads) {
    Batch.setting = std::max(0, threads);
    if (Batch.setting == 0) Batch.automatic = 1;
    return 0;
}

int PlumeBeginBatch() {
    Recorder& r = Batch;
    r.presentMs = r.presenting;
    r.presenting = 0;
    // A batch left open is drawn now; a frame with no end tells nothing of its work.
    r.direct = false;
    PlumeEndBatch();
    r.Clear();
    r.pending = false;
    r.direct = BandsWanted() <= 1;
    if (r.direct) {
        r.directStart = ThreadMs();
        return 0;
    }
    r.recordStart = WallMs();
    r.start = Plume;
    r.startWord = PlumeColourWord;
    std::memcpy(r.startPattern, DitherPattern, sizeof DitherPattern);
    PlumeRecording = true;
    PlumeBand = {0, 0};
    return 0;
}

int PlumeFlushBatch() {
    Recorder& r = Batch;
    if (!PlumeRecording || !r.pending) return 0;
    // Colour tables copied while noting, now at their final addresses.
    for (const Note& n : r.notes)
        if (n.op == Op::BitmapFill && n.u) r.fills[n.at].colourTable = &r.colours[n.v];
    const double recordMs = WallMs() - r.recordStart;
    const int32_t wanted = BandsWanted();
    CutBands(wanted);
    const size_t count = r.bands.size();
    r.bandMs.assign(count, 0.0);
    // The recording thread's own state, put back after it drew its bands.
    const PlumeContext mine = Plume;
    const uint32_t word = PlumeColourWord;
    uint32_t pattern[4];
    std::memcpy(pattern, DitherPattern, sizeof pattern);
    PlumeRecording = false;
    const double drawStart = WallMs();
    Pool().Run(count, std::min<int32_t>(static_cast<int32_t>(count), MaxThreads()) - 1);
    const double drawMs = WallMs() - drawStart;
    PlumeRecording = true;
    Plume = mine;
    PlumeColourWord = word;
    std::memcpy(DitherPattern, pattern, sizeof pattern);
    PlumeBand = {0, 0};
    r.lastBands = static_cast<int32_t>(count);
    double work = 0;
    for (double ms : r.bandMs)
        work += ms;
    Adapt(work, drawMs, recordMs + r.presentMs);
    // What is drawn is drawn: later notes start from the state reached now,
    // a current bitmap fill included.
    r.recordStart = WallMs();
    r.start = Plume;
    r.startWord = PlumeColourWord;
    std::memcpy(r.startPattern, DitherPattern, sizeof DitherPattern);
    std::optional<BitmapFillArgs> fill;
    std::vector<RGBQUAD> colours;
    for (const Note& n : r.notes)
        if (n.op == Op::BitmapFill) fill = r.fills[n.at];
    if (fill && fill->colourTable) {
        const RGBQUAD* table = fill->colourTable;
        colours.assign(table, table + (size_t{1} << fill->header->biBitCount));
        fill->colourTable = colours.data();
    }
    r.Clear();
    if (fill && Plume.FillKind >= FillAffineBitmap) {
        PlumeRecording = false;
        RecordBitmapFill(*fill);
        PlumeRecording = true;
    }
    r.pending = false;
    return 0;
}

int PlumeEndBatch() {
    Recorder& r = Batch;
    if (r.direct) {
        r.direct = false;
        r.lastBands = 1;
        const double work = ThreadMs() - r.directStart;
        Adapt(work, work, r.presentMs);
        return 0;
    }
    if (!PlumeRecording) return 0;
    PlumeFlushBatch();
    PlumeRecording = false;
    PlumeBand = AllRows;
    return 0;
}

void PlumeNotePresentTime(double ms) {
    if (ms > 0 && ms < 1e6) Batch.presenting += ms;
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

int PlumeLastBatchBands() {
    return Batch.lastBands;
}
