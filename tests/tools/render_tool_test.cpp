// pavocube-render as a user runs it: its pictures against stored reference
// frames, its summary line, and its refusals.
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QColor>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string out; // stdout and stderr
};

ToolRun RunTool(const std::string& args) {
    ToolRun r;
    const std::string command = std::string(PAVO_RENDER_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe))
        r.out += buffer.data();
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class RenderTool : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("pavo_render_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "." + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ini = (dir / "profile.ini").string();
        // The profile of the reference frames: the default scene, a letterboxed
        // picture on face 2, see-through boxes and faces, one texel a pixel.
        std::ofstream(ini) << "[Cube]\nImage2=" << PAVO_TOOL_DATA
                           << "/wide.bmp\n[General]\nTransparency=1\nSmooth=0\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string ini;
};

// Differing pixels between two pictures, compared as colours; -1 when the sizes differ.
int Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row);
    return n;
}

QImage Load(const fs::path& p) {
    return QImage(QString::fromStdString(p.string()));
}

TEST_F(RenderTool, MatchesTheReferenceFrames) {
    for (int depth : {32, 8}) {
        SCOPED_TRACE(testing::Message() << depth << " bit");
        const fs::path out = dir / std::to_string(depth);
        const ToolRun r = RunTool("--ini " + ini + " --out " + out.string() +
                                  " --frames 51 --format png --depth " + std::to_string(depth));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::regex line("frames=51 size=640x480 depth=" + std::to_string(depth) +
                              " ms_per_frame_median=[0-9.]+ ms_per_frame_min=[0-9.]+ "
                              "presented_pixels_per_frame=([0-9]+)\n$");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
        // Only the dirty rectangles reach the screen after the first frame.
        EXPECT_LT(std::stol(m[1]), 640 * 480 / 10);
        EXPECT_TRUE(fs::exists(out / "frame_0050.png"));
        EXPECT_FALSE(fs::exists(out / "frame_0051.png"));
        for (const char* frame : {"frame_0000.png", "frame_0025.png", "frame_0050.png"}) {
            const fs::path ref = fs::path(PAVO_TOOL_DATA) / ("saver" + std::to_string(depth)) / frame;
            EXPECT_EQ(Differences(Load(out / frame), Load(ref)), 0) << frame;
        }
    }
}

TEST_F(RenderTool, BmpFramesAreTheSurfacesOwnDib) {
    for (int depth : {32, 8}) {
        SCOPED_TRACE(testing::Message() << depth << " bit");
        const fs::path out = dir / std::to_string(depth);
        const ToolRun r = RunTool("--ini " + ini + " --out " + out.string() + " --frames 1 --depth " +
                                  std::to_string(depth));
        ASSERT_EQ(r.status, 0) << r.out;
        std::ifstream bmp(out / "frame_0000.bmp", std::ios::binary);
        char head[54] = {};
        bmp.read(head, sizeof head);
        ASSERT_EQ(std::string(head, 2), "BM");
        uint16_t bits = 0;
        uint32_t used = 0;
        int32_t height = 0;
        std::memcpy(&height, head + 22, 4);
        std::memcpy(&bits, head + 28, 2);
        std::memcpy(&used, head + 46, 4);
        EXPECT_EQ(bits, depth);
        EXPECT_EQ(height, 480); // bottom-up rows, as drawn
        EXPECT_EQ(used, depth == 8 ? 256u : 0u);
        const fs::path ref = fs::path(PAVO_TOOL_DATA) / ("saver" + std::to_string(depth)) / "frame_0000.png";
        EXPECT_EQ(Differences(Load(out / "frame_0000.bmp"), Load(ref)), 0);
    }
}

// Dirty-rectangle drawing must leave exactly the picture a fresh surface gets.
TEST_F(RenderTool, FrameDrawnAfterOthersEqualsAFreshOne) {
    for (const char* depth : {"32", "8"}) {
        SCOPED_TRACE(depth);
        const fs::path fresh = dir / "fresh", ref = fs::path(PAVO_TOOL_DATA) / (std::string("saver") + depth);
        const ToolRun r = RunTool("--ini " + ini + " --out " + fresh.string() +
                                  " --frames 1 --start 0.5 --format png --depth " + depth);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(Differences(Load(fresh / "frame_0000.png"), Load(ref / "frame_0025.png")), 0);
    }
}

// Each picture format on face 2 of one large cube, at a moment when that face
// stands upright before the viewer. The lossless ones must match the same
// picture read as a bitmap pixel for pixel; the JPEG, stored turned a quarter
// and carrying the EXIF orientation that turns it back, has its own frame. A
// PNG broken past its signature gives the logo.
TEST_F(RenderTool, PicturesShowUprightOnAFace) {
    const fs::path pictures = fs::path(PAVO_TOOL_DATA) / "pictures";
    struct Case {
        const char* picture;
        const char* frame;
    } cases[] = {
        {"face.bmp", "upright.png"},
        {"face.png", "upright.png"},
        {"face.webp", "upright.png"},
        {"face_anim.gif", "upright.png"},
        {"face_exif.jpg", "exif_jpeg.png"},
        {"corrupt.png", "logo.png"},
        {"", "logo.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string image = *c.picture ? (pictures / c.picture).string() : std::string();
        std::ofstream(ini) << "[Cube]\nNumber=1\nSize=3\nImage2=" << image
                           << "\n[Box]\nNumber=0\n[General]\nSmooth=0\n";
        const fs::path out = dir / "out";
        fs::remove_all(out);
        const ToolRun r = RunTool("--ini " + ini + " --out " + out.string() +
                                  " --frames 1 --start 0.6 --size 320x240 --format png");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(Differences(Load(out / "frame_0000.png"), Load(pictures / "frames" / c.frame)), 0);
    }
}

// A folder of 60 generated pictures in five formats, a subfolder and three
// broken files, over a long render: many different pictures reach the faces,
// and every file that could not be opened is named.
TEST_F(RenderTool, PictureFolderFillsTheFacesAndNamesWhatItCannotOpen) {
    const fs::path folder = dir / "photos";
    fs::create_directories(folder / "trip");
    const char* formats[] = {"png", "jpg", "bmp", "webp", "ppm"};
    for (int i = 0; i < 60; ++i) {
        QImage picture(i % 2 ? 192 : 128, i % 2 ? 128 : 192, QImage::Format_RGB32); // no thumbnails
        picture.fill(QColor::fromHsv(i * 6, 255, 255));
        for (int x = 0; x < picture.width(); x += 4)
            picture.setPixel(x, x % picture.height(), 0xFFFFFFFF);
        const fs::path at =
            folder / (i % 3 ? "" : "trip") / ("photo" + std::to_string(i) + "." + formats[i % 5]);
        ASSERT_TRUE(picture.save(QString::fromStdString(at.string()))) << at;
    }
    std::ofstream(folder / "broken.png") << "no picture";
    std::ofstream(folder / "trip" / "empty.jpg");
    std::ofstream(folder / "cut.bmp") << "BM\x10";
    std::ofstream(folder / "notes.txt") << "not a picture type: never opened";
    std::ofstream(ini) << "[Cube]\nNumber=2\nFolder=" << folder.string()
                       << "\nImage3=" << (dir / "gone.png").string() << "\n[Box]\nNumber=0\n";
    const ToolRun r = RunTool("--ini " + ini + " --frames 6000 --size 160x120");
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex("picture folder: ([0-9]+) files, ([0-9]+) opened, ([0-9]+) shown")))
        << r.out;
    EXPECT_EQ(std::stoi(m[1]), 63);
    EXPECT_EQ(std::stoi(m[2]), 60);
    EXPECT_GE(std::stoi(m[3]), 40);
    for (const fs::path& bad :
         {dir / "gone.png", folder / "broken.png", folder / "trip" / "empty.jpg", folder / "cut.bmp"})
        EXPECT_NE(r.out.find("cannot open the picture " + bad.string() + "\n"), std::string::npos) << bad;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6)
        << r.out; // four files, the folder, the summary
}

TEST_F(RenderTool, SizesScenesAndRefusals) {
    const ToolRun bench = RunTool("--ini " + ini + " --scene benchmark --size 320x200 --frames 3");
    EXPECT_EQ(bench.status, 0) << bench.out;
    EXPECT_NE(bench.out.find("frames=3 size=320x200 depth=32 "), std::string::npos) << bench.out;

    const ToolRun none = RunTool("--ini " + ini + " --frames 0");
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_NE(none.out.find("frames=0 size=640x480"), std::string::npos) << none.out;

    struct Bad {
        const char* args;
        const char* says;
    };
    const Bad bad[] = {
        {"--size 640", "--size"},
        {"--size 0x10", "--size"},
        {"--size 9000x100", "--size"},
        {"--depth 16", "--depth"},
        {"--frames -1", "--frames"},
        {"--frames ten", "--frames"},
        {"--transparency 2", "--transparency"},
        {"--scene demo", "--scene"},
        {"--format jpg", "--format"},
        {"--start abc", "--start"},
        {"--out", "missing value"},
        {"--colour red", "unknown option"},
        {"-cube 4", "unknown option -cube\n"},
        {"-Cubes 3", "unknown option -Cubes\n"},
        {"--video x.mp4 --frames 0", "--frames 1 or more"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args);
        const ToolRun r = RunTool(b.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos);
    }
    EXPECT_EQ(RunTool("--help").status, 0);

    // An empty scene and an unwritable folder are reported, not drawn.
    std::ofstream(ini) << "[Cube]\nNumber=-1\n[Box]\nNumber=0\n";
    const ToolRun empty = RunTool("--ini " + ini + " --frames 2");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("empty scene"), std::string::npos) << empty.out;
    std::ofstream(dir / "file") << "x";
    const ToolRun blocked = RunTool("--out " + (dir / "file" / "sub").string() + " --frames 1");
    EXPECT_EQ(blocked.status, 1);
    // A profile that is there but not read says so, instead of drawing the defaults.
    const ToolRun device = RunTool("--ini /dev/zero --frames 1");
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.out.find("profile /dev/zero is not read"), std::string::npos) << device.out;
}

} // namespace
