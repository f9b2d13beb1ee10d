// VideoImage over stand-in entry points: which frame is due when, that frames
// are decoded lazily and once per change, sharing by name, and the logo
// wherever no frame can be shown. Plain C++: runs in the sanitizer build.
#include "images/videoimage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// The stand-in plugin's stream: a clip described by its name.
struct PavoVideoStream {
    PavoVideoInfo info{};
    std::set<int32_t> undeliverable;
    bool readerFails = false;
    int refs = 1;
};
struct PavoVideoFrameReader {
    PavoVideoStream* stream;
    std::vector<BITMAPINFOHEADER> frames; // frame n: biWidth = n + 1, to tell them apart
};

namespace {

struct FakeClip {
    uint32_t rate, scale, length;
    std::set<int32_t> undeliverable;
    bool readerFails = false;
};

std::map<std::string, FakeClip> Clips;
std::vector<int32_t> Requests; // frame numbers asked of any reader, in order
int LiveStreams = 0, LiveReaders = 0, Inits = 0;

int32_t FakeInit() {
    return ++Inits;
}
void FakeExit() {}
int32_t FakeOpen(PavoVideoStream** out, const char* name) {
    *out = nullptr;
    auto it = Clips.find(name);
    if (it == Clips.end()) return -1;
    const FakeClip& clip = it->second;
    *out = new PavoVideoStream{
        {0, clip.scale, clip.rate, clip.length, 8, 8}, clip.undeliverable, clip.readerFails};
    ++LiveStreams;
    return clip.readerFails ? 1 : 0; // the code is not to be consulted
}
PavoVideoFrameReader* FakeFrameOpen(PavoVideoStream* s, const BITMAPINFOHEADER* wanted) {
    EXPECT_EQ(wanted, nullptr); // the default format, as the library decides it
    if (s->readerFails) return nullptr;
    auto* r = new PavoVideoFrameReader{s, std::vector<BITMAPINFOHEADER>(s->info.dwLength)};
    for (uint32_t n = 0; n < s->info.dwLength; ++n)
        r->frames[n] = {40, int32_t(n + 1), 8, 1, 32, 0, 256, 0, 0, 0, 0};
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
        };
        Requests.clear();
        InstallVideoEntryPoints(&kFake);
        // The shared clock starts at the first SetTime of the run (which may
        // have been an earlier test's); times below are taken from it.
        FaceImage* starter = OpenVideoImage("15fps-10");
        starter->SetTime(1234);
        ReleaseImage(starter);
        start = VideoStartTime();
        Requests.clear();
    }
    void TearDown() override {
        DeleteAllImages();
        EXPECT_EQ(LiveStreams, 0);
        EXPECT_EQ(LiveReaders, 0);
        InstallVideoEntryPoints(nullptr);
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
        image->SetTime(start + c.elapsedMs);
        EXPECT_EQ(image->frameIndex, c.frame);
        EXPECT_EQ(Shown(image->GetDib()), c.frame);
        EXPECT_EQ(image->time, start + c.elapsedMs);
        ReleaseImage(image);
    }
}

TEST_F(VideoImageTest, DecodesLazilyOncePerChangeOfFrame) {
    auto* image = static_cast<VideoImage*>(OpenVideoImage("15fps-100"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frameIndex, -1);
    EXPECT_TRUE(Requests.empty()); // opening decodes nothing
    image->SetTime(start + 1000);
    image->SetTime(start + 1001);  // still frame 15
    EXPECT_TRUE(Requests.empty()); // nor does the clock
    EXPECT_EQ(Shown(image->GetDib()), 15);
    EXPECT_EQ(Shown(image->GetDib()), 15);
    image->SetTime(start + 1050); // 15.75: still 15
    EXPECT_EQ(Shown(image->GetDib()), 15);
    image->SetTime(start + 1067); // 16.005
    image->SetTime(start + 1134); // 17.01: the skipped frame is never decoded
    EXPECT_EQ(Shown(image->GetDib()), 17);
    EXPECT_EQ(Requests, (std::vector<int32_t>{15, 17}));
}

TEST_F(VideoImageTest, LogoWhereNoFrameCanBeShown) {
    auto* fresh = static_cast<VideoImage*>(OpenVideoImage("15fps-100"));
    // Before any SetTime of its own the reader is asked for frame -1.
    EXPECT_EQ(GetImageDib(fresh), &Logo);
    EXPECT_EQ(Requests, (std::vector<int32_t>{-1}));

    auto* broken = static_cast<VideoImage*>(OpenVideoImage("broken-frame-3"));
    ASSERT_NE(broken, nullptr);
    broken->SetTime(start + 200); // frame 3
    EXPECT_EQ(broken->GetDib(), &Logo);
    broken->SetTime(start + 267); // frame 4 shows again
    EXPECT_EQ(Shown(broken->GetDib()), 4);

    Requests.clear();
    auto* empty = static_cast<VideoImage*>(OpenVideoImage("empty"));
    ASSERT_NE(empty, nullptr);
    empty->SetTime(start + 1000);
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
    EXPECT_EQ(Shown(a->GetDib()), 33);
    EXPECT_EQ(Shown(later->GetDib()), 3);
    ReleaseImage(a);
    EXPECT_EQ(LiveReaders, 2);
    ReleaseImage(b); // the last holder: reader closed, stream released
    EXPECT_EQ(LiveReaders, 1);
    ReleaseImage(later);
    EXPECT_EQ(LiveStreams, 0);
}

TEST_F(VideoImageTest, OpensNothingWithoutSupportOrStream) {
    EXPECT_EQ(IsVideoAvailable(), 1);
    EXPECT_EQ(OpenVideoImage("not a clip"), nullptr);
    EXPECT_EQ(OpenVideoImage("no-reader"), nullptr);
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
