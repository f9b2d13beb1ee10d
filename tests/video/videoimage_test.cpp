// VideoImage over stand-in entry points: which frame is due when, that frames
// are asked for once per change and decoded off the drawing thread, sharing
// by name, and the logo wherever no frame can be shown. Plain C++: runs in
// the sanitizer build. The stand-ins run on the images' threads: what they
// record is read after WaitForVideoFrames.
#include "images/videoimage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The stand-in plugin's stream: a clip described by its name.
struct PavoVideoStream {
    PavoVideoInfo info{};
    std::set<int32_t> undeliverable;
    bool readerFails = false;
    bool held = false; // frames after 0 wait for ReleaseHeldFrames
    int refs = 1;
};
struct PavoVideoFrameReader {
    PavoVideoStream* stream;
    std::vector<BITMAPINFOHEADER> frames; // frame n: biWidth = n + 1, to tell them apart; no pixels
};

namespace {

struct FakeClip {
    uint32_t rate, scale, length;
    std::set<int32_t> undeliverable;
    bool readerFails = false;
    bool held = false;
    int32_t width = 8, height = 8;
};

std::map<std::string, FakeClip> Clips;
// The images' threads and the test's open and close streams side by side.
std::mutex RequestsLock;
std::vector<int32_t> Requests; // frame numbers asked of any reader, in order
std::atomic<int> LiveStreams = 0, LiveReaders = 0, Inits = 0;
BITMAPINFOHEADER LastWanted; // the format the last reader was opened for; biSize 0 for the default

// A decode that takes as long as the test wants: held frames wait until
// released (or, so that nothing hangs for ever, five seconds).
std::mutex HoldLock;
std::condition_variable HoldChanged;
bool Released = false, Holding = false;

void HoldFrame() {
    std::unique_lock lock(HoldLock);
    Holding = true;
    HoldChanged.notify_all();
    HoldChanged.wait_for(lock, std::chrono::seconds(5), [] { return Released; });
    Holding = false;
}
void ReleaseHeldFrames() {
    std::lock_guard lock(HoldLock);
    Released = true;
    HoldChanged.notify_all();
}
bool FrameHeld() {
    std::unique_lock lock(HoldLock);
    HoldChanged.wait_for(lock, std::chrono::seconds(5), [] { return Holding; });
    return Holding;
}

int32_t FakeInit() {
    return ++Inits;
}
void FakeExit() {}
int32_t FakeOpen(PavoVideoStream** out, const char* name) {
    *out = nullptr;
    auto it = Clips.find(name);
    if (it == Clips.end()) return -1;
    const FakeClip& clip = it->second;
    *out = new PavoVideoStream{{0, clip.scale, clip.rate, clip.length, clip.width, clip.height},
                               clip.undeliverable,
                               clip.readerFails,
                               clip.held};
    ++LiveStreams;
    return clip.readerFails ? 1 : 0; // the code is not to be consulted
}
PavoVideoFrameReader* FakeFrameOpen(PavoVideoStream* s, const BITMAPINFOHEADER* wanted) {
    LastWanted = wanted ? *wanted : BITMAPINFOHEADER{};
    if (s->readerFails) return nullptr;
    auto* r = new PavoVideoFrameReader{s, std::vector<BITMAPINFOHEADER>(s->info.dwLength)};
    for (uint32_t n = 0; n < s->info.dwLength; ++n)
        r->frames[n] = {40, int32_t(n + 1), 8, 1, 32, 0, 0, 0, 0, 0, 0}; // a header, no pixels
    ++s->refs;
    ++LiveReaders;
    return r;
}
int32_t FakeInfo(PavoVideoStream* s, PavoVideoInfo* info, int32_t size) {
    EXPECT_EQ(size, int32_t(sizeof(PavoVideoInfo)));
    *info = s->info;
    return 0;
}
const BITMAPINFOHEADER* FakeFrame(PavoVideoFrameReader* r, int32_t n) {
    if (r->stream->held && n > 0) HoldFrame();
    std::lock_guard lock(RequestsLock);
    Requests.push_back(n);
    if (n < 0 || uint32_t(n) >= r->frames.size() || r->stream->undeliverable.count(n)) return nullptr;
    return &r->frames[size_t(n)];
}
uint32_t FakeRelease(PavoVideoStream* s) {
    int left = --s->refs;
    if (left == 0) {
        delete s;
        --LiveStreams;
    }
    return uint32_t(left);
}
int32_t FakeFrameClose(PavoVideoFrameReader* r) {
    FakeRelease(r->stream);
    delete r;
    --LiveReaders;
    return 0;
}

const PavoVideoEntryPoints kFake{FakeInit, FakeExit,  FakeOpen,       FakeFrameOpen,
                                 FakeInfo, FakeFrame, FakeFrameClose, FakeRelease};

BITMAPINFOHEADER Logo{40, 197, 197, 1, 4, 0, 19700, 0, 0, 16, 16};

// The frame number a DIB from the stand-in shows, or -1 for the logo.
int Shown(const BITMAPINFOHEADER* dib) {
    return dib == &Logo ? -1 : dib->biWidth - 1;
}

class VideoImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDefaultDib(&Logo);
        Clips = {
            {"15fps-10", {15, 1, 10, {}}},
            {"15fps-100", {15, 1, 100, {}}},
            {"29.97fps-1000", {30000, 1001, 1000, {}}},
            {"rate0", {0, 1, 10, {}}},
            {"scale0", {15, 0, 10, {}}},
            {"empty", {15, 1, 0, {}}},
            {"broken-frame-3", {15, 1, 10, {3}}},
            {"no-reader", {7, 1, 77, {}, true}},
            {"held", {15, 1, 100, {}, false, true}},
            {"8192x4096", {15, 1, 10, {}, false, false, 8192, 4096}},
            {"100x3000", {15, 1, 10, {}, false, false, 100, 3000}},
        };
        Released = Holding = false;
        InstallVideoEntryPoints(&kFake);
        // The shared clock starts at the first SetTime of the run (which may
        // have been an earlier test's); times below are taken from it.
        FaceImage* starter = OpenVideoImage("15fps-10");
        starter->SetTime(1234);
        ReleaseImage(starter);
        WaitForVideoFrames();
        start = VideoStartTime();
        Requests.clear();
    }
    void TearDown() override {
        ReleaseHeldFrames();
        DeleteAllImages();
        WaitForVideoFrames(); // the images' threads give their readers back
        EXPECT_EQ(LiveStreams, 0);
        EXPECT_EQ(LiveReaders, 0);
        InstallVideoEntryPoints(nullptr);
    }
    // The clock at start + ms, and the frame due then decoded and put up.
    static void At(FaceImage* image, uint32_t ms, uint32_t start) {
        image->SetTime(start + ms);
        WaitForVideoFrames();
    }
    uint32_t start = 0;
};

TEST_F(VideoImageTest, FrameDueIsElapsedTimesRateOverScaleModLength) {
    struct Case {
        const char* clip;
        uint32_t elapsedMs;
        int frame;
    } cases[] = {
        {"15fps-10", 0, 0},
        {"15fps-10", 1000, 5}, // 15 mod 10
        {"15fps-100", 1000, 15},
        {"15fps-100", 66, 0}, // 0.99 frames: truncated
        {"15fps-100", 67, 1}, // 1.005 frames
        {"29.97fps-1000", 1000, 29},
        {"29.97fps-1000", 60000, 798}, // 1798 mod 1000
        {"rate0", 0, 0},
        {"rate0", 123456, 0},
        {"scale0", 5000, 0},          // no finite rate: as rate 0
        {"15fps-10", 0xFFFFFFFFu, 9}, // the longest run: 64424509.44 frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.elapsedMs) + " ms");
        auto* image = static_cast<VideoImage*>(OpenVideoImage(c.clip));
        ASSERT_NE(image, nullptr);
        At(image, c.elapsedMs, start);
        EXPECT_EQ(image->frameIndex, c.frame);
        EXPECT_EQ(Shown(image->GetDib()), c.frame);
        EXPECT_EQ(image->time, start + c.elapsedMs);
        ReleaseImage(image);
    }
}

TEST_F(VideoImageTest, AsksOncePerChangeOfFrame) {
    auto* image = static_cast<VideoImage*>(OpenVideoImage("15fps-100"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frameIndex, -1);
    EXPECT_EQ(Requests, (std::vector<int32_t>{0})); // opening puts up the first frame
    EXPECT_EQ(Shown(image->GetDib()), 0);
    image->SetTime(start + 1000);
    image->SetTime(start + 1001); // still frame 15
    WaitForVideoFrames();
    EXPECT_EQ(Requests, (std::vector<int32_t>{0, 15}));
    EXPECT_EQ(Shown(image->GetDib()), 15);
    EXPECT_EQ(Shown(image->GetDib()), 15);
    At(image, 1050, start); // 15.75: still 15
    EXPECT_EQ(Requests.size(), 2u);
    image->SetTime(start + 1067); // 16.005
    image->SetTime(start + 1134); // 17.01: 16 is dropped unless its decode has begun
    WaitForVideoFrames();
    EXPECT_EQ(Shown(image->GetDib()), 17);
    EXPECT_EQ(Requests.back(), 17);
    EXPECT_LE(Requests.size(), 4u);
}

// However long a frame takes, the clock and the drawing go on with the frame
// already up, and an image that goes away does not wait for its decode.
TEST_F(VideoImageTest, NeverWaitsForADecode) {
    auto* image = static_cast<VideoImage*>(OpenVideoImage("held"));
    ASSERT_NE(image, nullptr);
    image->SetTime(start + 1000); // frame 15, held
    ASSERT_TRUE(FrameHeld());
    EXPECT_EQ(Shown(image->GetDib()), 0);
    image->SetTime(start + 1100);
    EXPECT_EQ(Shown(image->GetDib()), 0);
    EXPECT_TRUE(FrameHeld()) << "the drawing thread waited for the decode";
    ReleaseImage(image);
    EXPECT_TRUE(FrameHeld()) << "closing the image waited for the decode";
    EXPECT_EQ(LiveReaders, 1); // the thread still has it, until its decode ends
    ReleaseHeldFrames();
    WaitForVideoFrames();
    EXPECT_EQ(LiveReaders, 0);
}

// A face shows no more than a still picture would: larger streams are
// delivered shrunk to MaxPictureSide on their long side.
TEST_F(VideoImageTest, LargeStreamsAreDeliveredShrunk) {
    struct Case {
        const char* clip;
        int32_t width, height; // 0: the stream's own size
    } cases[] = {{"15fps-10", 0, 0}, {"8192x4096", 2048, 1024}, {"100x3000", 68, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        FaceImage* image = OpenVideoImage(c.clip);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(LastWanted.biWidth, c.width);
        EXPECT_EQ(LastWanted.biHeight, c.height);
        EXPECT_EQ(LastWanted.biBitCount, c.width ? 32 : 0);
        ReleaseImage(image);
    }
}

TEST_F(VideoImageTest, LogoWhereNoFrameCanBeShown) {
    auto* broken = static_cast<VideoImage*>(OpenVideoImage("broken-frame-3"));
    ASSERT_NE(broken, nullptr);
    At(broken, 200, start); // frame 3
    EXPECT_EQ(broken->GetDib(), &Logo);
    At(broken, 267, start); // frame 4 shows again
    EXPECT_EQ(Shown(broken->GetDib()), 4);

    Requests.clear();
    auto* empty = static_cast<VideoImage*>(OpenVideoImage("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetImageDib(empty), &Logo);
    At(empty, 1000, start);
    EXPECT_EQ(empty->GetDib(), &Logo);
    EXPECT_TRUE(Requests.empty()); // nothing to ask for
}

TEST_F(VideoImageTest, SharedByNameWithOneClock) {
    FaceImage* a = OpenVideoImage("15fps-100");
    FaceImage* b = OpenVideoImage("15fps-100");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(LiveReaders, 1);
    SetTimeAll(start + 2000);
    // A video opened later joins at the frame the shared clock has reached.
    FaceImage* later = OpenVideoImage("15fps-10");
    EXPECT_NE(later, a);
    SetTimeAll(start + 2200);
    WaitForVideoFrames();
    EXPECT_EQ(Shown(a->GetDib()), 33);
    EXPECT_EQ(Shown(later->GetDib()), 3);
    ReleaseImage(a);
    EXPECT_EQ(LiveReaders, 2);
    ReleaseImage(b); // the last holder: reader closed, stream released
    WaitForVideoFrames();
    EXPECT_EQ(LiveReaders, 1);
    ReleaseImage(later);
    WaitForVideoFrames();
    EXPECT_EQ(LiveStreams, 0);
}

TEST_F(VideoImageTest, OpensNothingWithoutSupportOrStream) {
    EXPECT_EQ(IsVideoAvailable(), 1);
    EXPECT_EQ(OpenVideoImage("not a clip"), nullptr);
    EXPECT_EQ(OpenVideoImage("no-reader"), nullptr);
    WaitForVideoFrames();
    EXPECT_EQ(LiveStreams, 0); // the stream it had was released
    InstallVideoEntryPoints(nullptr);
    EXPECT_EQ(IsVideoAvailable(), 0);
    EXPECT_EQ(OpenVideoImage("15fps-10"), nullptr);
    PavoVideoEntryPoints incomplete = kFake;
    incomplete.getFrameClose = nullptr;
    InstallVideoEntryPoints(&incomplete);
    EXPECT_EQ(IsVideoAvailable(), 0);
    // The switch at 0: the plugin is not even looked for.
    EXPECT_EQ(LoadVideoSupport(0), 1);
    EXPECT_EQ(IsVideoAvailable(), 0);
}

} // namespace
