// The decoder plugin through its eight entry points, on clips made by the
// ffmpeg command: frame n must be the n-th frame ffmpeg decodes, whatever the
// order of the requests, and bad files must give null, not a crash or a hang.
#include "tests/video/videofiles.h"

#include "render/dibtypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>

using namespace videotest;

namespace {

constexpr int kWidth = 94; // 3 x 94 bytes is no multiple of 4: 24-bit rows carry padding
constexpr int kHeight = 62;
constexpr int kRate = 15;
constexpr int kFrames = 30;

struct Clip {
    const char* name;
    const char* options;
};

// Key frames every 12 (10 for VP9) frames, so the requests below cross them.
// b-adapt=0: x264 would otherwise find no use for B-frames in testsrc.
#define PAVO_TEST_H264                                                                                       \
    "-c:v libx264 -preset veryfast -x264-params bframes=3:b-adapt=0:keyint=12:min-keyint=12:scenecut=0 "     \
    "-pix_fmt yuv420p"
const Clip kClips[] = {
    {"mjpeg.avi", "-c:v mjpeg -q:v 4 -pix_fmt yuvj420p"},
    {"h264.mp4", PAVO_TEST_H264},
    // MPEG-TS seeks by decode time, so a seek can land past the frame asked
    // for; and its clock starts at 1.4 s.
    {"h264.ts", PAVO_TEST_H264},
    // MPEG-2 in a program stream: open groups of pictures, and a duration
    // FFmpeg guesses four frames short.
    {"mpeg2.mpg", "-c:v mpeg2video -g 12 -bf 2"},
    {"vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10 -pix_fmt yuv420p"},
};

class PluginTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!HaveFfmpeg() || !Plugin().init) return;
        dir = new TempDir;
        for (const Clip& clip : kClips)
            made[clip.name] = MakeClip(dir->file(clip.name), kWidth, kHeight, kRate, 2.0, clip.options);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!Plugin().init) GTEST_SKIP() << "plugin not built: " << PluginPath();
        if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg command";
    }
    static std::string Path(const char* name) { return dir->file(name); }

    static PavoVideoStream* Open(const std::string& file) {
        PavoVideoStream* stream = reinterpret_cast<PavoVideoStream*>(1); // must be cleared on failure
        Plugin().streamOpenFromFile(&stream, file.c_str());
        return stream;
    }

    static TempDir* dir;
    static std::map<std::string, bool> made;
};
TempDir* PluginTest::dir = nullptr;
std::map<std::string, bool> PluginTest::made;

TEST_F(PluginTest, ReportsRateScaleLengthAndSize) {
    for (const Clip& clip : kClips) {
        SCOPED_TRACE(clip.name);
        ASSERT_TRUE(made[clip.name]);
        PavoVideoStream* stream = Open(Path(clip.name));
        ASSERT_NE(stream, nullptr);
        PavoVideoInfo info{};
        ASSERT_EQ(Plugin().streamInfo(stream, &info, sizeof info), 0);
        EXPECT_EQ(info.fccType, PAVOVIDEO_STREAMTYPE_VIDEO);
        EXPECT_EQ(double(info.dwRate) / info.dwScale, kRate);
        // The WebM records no frame count: its length comes from the duration.
        EXPECT_EQ(info.dwLength, uint32_t(kFrames));
        EXPECT_EQ(info.width, kWidth);
        EXPECT_EQ(info.height, kHeight);
        EXPECT_EQ(Plugin().streamRelease(stream), 0u);
    }
}

// Forward one by one, across key frames (11 is the last frame before the
// second key frame: an MP4 seek for it lands on that key frame), far jumps,
// the last frame and back to 0.
const int kRequests[] = {0, 1, 2, 3, 11, 12, 13, 29, 0, 1, 17, 5, 28, 29, 9, 10, 0};

TEST_F(PluginTest, FrameNIsTheNthFrameFfmpegDecodes) {
    struct Format {
        const char* ffmpegName;
        uint16_t bitCount; // 0: the reader's default format
    };
    for (const Clip& clip : kClips) {
        for (Format format : {Format{"bgra", 0}, Format{"bgr24", 24}}) {
            SCOPED_TRACE(std::string(clip.name) + " " + format.ffmpegName);
            ASSERT_TRUE(made[clip.name]);
            const auto reference = FfmpegFrames(Path(clip.name), format.ffmpegName, kWidth, kHeight);
            ASSERT_EQ(reference.size(), size_t(kFrames));
            PavoVideoStream* stream = Open(Path(clip.name));
            ASSERT_NE(stream, nullptr);
            BITMAPINFOHEADER wanted{};
            wanted.biBitCount = format.bitCount;
            PavoVideoFrameReader* reader = Plugin().getFrameOpen(stream, format.bitCount ? &wanted : nullptr);
            ASSERT_NE(reader, nullptr);
            for (int n : kRequests) {
                const BITMAPINFOHEADER* dib = Plugin().getFrame(reader, n);
                ASSERT_NE(dib, nullptr) << "frame " << n;
                EXPECT_EQ(dib->biSize, 40u);
                EXPECT_EQ(dib->biWidth, kWidth);
                EXPECT_EQ(dib->biHeight, kHeight); // bottom-up
                EXPECT_EQ(dib->biBitCount, format.bitCount ? format.bitCount : 32);
                EXPECT_EQ(dib->biSizeImage, uint32_t(((dib->biBitCount * kWidth + 31) / 32) * 4 * kHeight));
                EXPECT_TRUE(TopDownPixels(dib) == reference[n]) << "frame " << n << " differs from ffmpeg's";
            }
            Plugin().getFrameClose(reader);
            Plugin().streamRelease(stream);
        }
    }
}

// The name is a file name, never a URL or a protocol string, whatever it holds.
TEST_F(PluginTest, NamesAreFileNames) {
    TempDir odd;
    const std::string bytes = ReadFile(Path("vp9.webm"));
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(odd.path()); // relative names: "http:x" could read as a URL
    for (const char* name : {"http:clip.webm", "a b%d?x#y.webm", "concat:clip.webm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteFile(name, bytes));
        PavoVideoStream* stream = Open(name);
        EXPECT_NE(stream, nullptr);
        Plugin().streamRelease(stream);
    }
    EXPECT_EQ(Open("pipe:0"), nullptr); // not standard input
    std::filesystem::current_path(here);
}

TEST_F(PluginTest, BadFilesOpenNothing) {
    TempDir bad;
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = char(random());
    ASSERT_TRUE(WriteFile(bad.file("noise.avi"), noise));
    ASSERT_TRUE(WriteFile(bad.file("empty.mp4"), ""));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=duration=1 '" + bad.file("sound.wav") + "'"));
    // Plain MP4 keeps its index at the end: cut, it has none.
    const std::string mp4 = ReadFile(Path("h264.mp4"));
    ASSERT_TRUE(WriteFile(bad.file("cut.mp4"), mp4.substr(0, mp4.size() / 2)));
    // A FIFO with no writer would block the open for ever.
    ASSERT_EQ(mkfifo(bad.file("fifo.avi").c_str(), 0600), 0);
    const std::string names[] = {"noise.avi",   "empty.mp4", "sound.wav", "cut.mp4",
                                 "missing.avi", "fifo.avi",  ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Open(bad.file(name)), nullptr); // "" names the folder itself
    }
    PavoVideoStream* stream = reinterpret_cast<PavoVideoStream*>(1);
    EXPECT_LT(Plugin().streamOpenFromFile(&stream, nullptr), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(Plugin().getFrameOpen(nullptr, nullptr), nullptr);
    EXPECT_EQ(Plugin().getFrame(nullptr, 0), nullptr);
    EXPECT_EQ(Plugin().streamRelease(nullptr), 0u);
}

// A face file is one media file: a playlist or concat list saved under a
// video's name must not show the files it names, nor wait for ever on a FIFO
// among them.
TEST_F(PluginTest, FilesNamingOtherFilesOpenNothing) {
    TempDir lists;
    ASSERT_TRUE(WriteFile(lists.file("seg.ts"), ReadFile(Path("h264.ts"))));
    ASSERT_EQ(mkfifo(lists.file("fifo.ts").c_str(), 0600), 0);
    const auto hls = [&](const std::string& segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + lists.file(segment) +
               "\n#EXT-X-ENDLIST\n";
    };
    const auto concat = [](const std::string& file) { return "ffconcat version 1.0\nfile " + file + "\n"; };
    const std::pair<const char*, std::string> cases[] = {
        {"hls.mp4", hls("seg.ts")},
        {"hls-fifo.mp4", hls("fifo.ts")},
        {"concat.mp4", concat("seg.ts")},
        {"concat-fifo.mp4", concat("fifo.ts")},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteFile(lists.file(name), text));
        PavoVideoStream* stream = Open(lists.file(name));
        EXPECT_EQ(stream, nullptr);
        Plugin().streamRelease(stream);
    }
    PavoVideoStream* segment = Open(lists.file("seg.ts")); // the file itself plays
    EXPECT_NE(segment, nullptr);
    Plugin().streamRelease(segment);
}

// Still pictures are the picture reader's (EXIF turn, scaling): the plugin
// declines them, while an animated GIF and a one-frame video in a video
// container still open.
TEST_F(PluginTest, StillPicturesAreDeclinedAnimationsAndVideosOpen) {
    TempDir pictures;
    const std::string source = "-f lavfi -i testsrc=size=32x24:rate=5 ";
    struct Case {
        const char* name;
        const char* options;
        bool opens;
    } cases[] = {
        {"still.png", "-frames:v 1", false},           {"still.jpg", "-frames:v 1", false},
        {"still.webp", "-frames:v 1", false},          {"still.bmp", "-frames:v 1", false},
        {"still.gif", "-frames:v 1", false},           {"moving.gif", "-frames:v 4", true},
        {"moving.apng", "-frames:v 4 -plays 0", true}, {"one.avi", "-frames:v 1 -c:v mjpeg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Ffmpeg(source + c.options + " '" + pictures.file(c.name) + "'"));
        PavoVideoStream* stream = Open(pictures.file(c.name));
        EXPECT_EQ(stream != nullptr, c.opens);
        Plugin().streamRelease(stream);
    }
}

// Damaged but openable files: every request ends, with a frame of the
// stream's size or with null, and the frames before the damage are right.
TEST_F(PluginTest, DamagedFilesPlayWithoutCrashOrHang) {
    TempDir damaged;
    ASSERT_TRUE(MakeClip(
        damaged.file("fast.mp4"), kWidth, kHeight, kRate, 2.0,
        "-c:v libx264 -preset veryfast -x264-params bframes=3:b-adapt=0:keyint=12 -movflags +faststart"));
    struct Case {
        std::string name;
        std::string bytes;
        int intact; // frames known to be undamaged
    };
    std::vector<Case> cases;
    for (const char* source : {"mjpeg.avi", "fast.mp4", "vp9.webm"}) {
        const std::string file = std::string(source) == "fast.mp4" ? damaged.file(source) : Path(source);
        const std::string bytes = ReadFile(file);
        ASSERT_FALSE(bytes.empty());
        cases.push_back({std::string("cut-") + source, bytes.substr(0, bytes.size() * 6 / 10), 1});
        std::mt19937 random(11);
        for (int seed = 0; seed < 3; ++seed) {
            std::string flipped = bytes;
            for (int i = 0; i < 40; ++i)
                flipped[bytes.size() / 3 + random() % (bytes.size() / 2)] ^= char(random());
            cases.push_back({"flipped" + std::to_string(seed) + "-" + source, flipped, 0});
        }
    }
    const auto reference = FfmpegFrames(Path("mjpeg.avi"), "bgra", kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = damaged.file(c.name);
        ASSERT_TRUE(WriteFile(file, c.bytes));
        PavoVideoStream* stream = Open(file);
        if (!stream) continue;
        PavoVideoInfo info{};
        Plugin().streamInfo(stream, &info, sizeof info);
        PavoVideoFrameReader* reader = Plugin().getFrameOpen(stream, nullptr);
        if (reader) {
            for (int n : kRequests) {
                const BITMAPINFOHEADER* dib = Plugin().getFrame(reader, n);
                if (!dib) continue;
                EXPECT_EQ(dib->biWidth, kWidth);
                EXPECT_EQ(dib->biHeight, kHeight);
                if (c.intact && n == 0 && c.name == "cut-mjpeg.avi") {
                    EXPECT_TRUE(TopDownPixels(dib) == reference[0]);
                }
            }
            Plugin().getFrameClose(reader);
        }
        Plugin().streamRelease(stream);
    }
}

TEST_F(PluginTest, ReaderHoldsItsStreamAndReadersShareOne) {
    const auto reference = FfmpegFrames(Path("h264.mp4"), "bgra", kWidth, kHeight);
    ASSERT_EQ(reference.size(), size_t(kFrames));
    PavoVideoStream* stream = Open(Path("h264.mp4"));
    ASSERT_NE(stream, nullptr);
    PavoVideoFrameReader* a = Plugin().getFrameOpen(stream, nullptr);
    PavoVideoFrameReader* b = Plugin().getFrameOpen(stream, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Plugin().streamRelease(stream), 2u); // the two readers' references remain
    // Each reader asks in turn, so each finds the demuxer moved by the other.
    for (int step = 0; step < 8; ++step) {
        const int na = step * 3, nb = 29 - step * 2;
        const BITMAPINFOHEADER* da = Plugin().getFrame(a, na);
        ASSERT_NE(da, nullptr);
        EXPECT_TRUE(TopDownPixels(da) == reference[na]) << "reader a, frame " << na;
        const BITMAPINFOHEADER* db = Plugin().getFrame(b, nb);
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(TopDownPixels(db) == reference[nb]) << "reader b, frame " << nb;
    }
    // b read last; with it closed, nobody holds the demuxer's position, yet
    // the demuxer stands mid-file: a reader opened now still starts at frame 0.
    EXPECT_EQ(Plugin().getFrameClose(b), 0);
    PavoVideoFrameReader* c = Plugin().getFrameOpen(stream, nullptr);
    ASSERT_NE(c, nullptr);
    for (int n : {0, 1}) {
        const BITMAPINFOHEADER* dc = Plugin().getFrame(c, n);
        ASSERT_NE(dc, nullptr);
        EXPECT_TRUE(TopDownPixels(dc) == reference[n]) << "reader c, frame " << n;
    }
    EXPECT_EQ(Plugin().getFrameClose(a), 0);
    EXPECT_EQ(Plugin().getFrameClose(c), 0);
}

TEST_F(PluginTest, FormatRequestsAndFrameNumbersOutsideTheStream) {
    PavoVideoStream* stream = Open(Path("vp9.webm"));
    ASSERT_NE(stream, nullptr);
    BITMAPINFOHEADER wanted{};
    wanted.biBitCount = 16; // not a format the reader makes
    EXPECT_EQ(Plugin().getFrameOpen(stream, &wanted), nullptr);
    wanted = {};
    wanted.biBitCount = 32;
    wanted.biWidth = 40;
    wanted.biHeight = 30;
    PavoVideoFrameReader* reader = Plugin().getFrameOpen(stream, &wanted);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Plugin().getFrame(reader, -1), nullptr); // the index before the first SetTime
    const BITMAPINFOHEADER* dib = Plugin().getFrame(reader, 3);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biWidth, 40);
    EXPECT_EQ(dib->biHeight, 30);
    // Past the end the last picture stays up.
    const std::string last = TopDownPixels(Plugin().getFrame(reader, kFrames - 1));
    const BITMAPINFOHEADER* beyond = Plugin().getFrame(reader, kFrames + 5);
    ASSERT_NE(beyond, nullptr);
    EXPECT_TRUE(TopDownPixels(beyond) == last);
    Plugin().getFrameClose(reader);
    Plugin().streamRelease(stream);
}

} // namespace
