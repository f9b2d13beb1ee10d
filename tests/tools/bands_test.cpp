// The headless renderer's frames drawn in bands over threads: the same
// frames, byte for byte, and the same presented copies as one thread draws,
// for pictures of 24 and 8 bits, opaque and see-through, on 32- and 8-bit
// surfaces. Plain C++ (built in every build, ThreadSanitizer's too).
#include "render/plume.h"
#include "scene/scenerandom.h"
#include "surface/memoryregion.h"
#include "tools/renderjob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A 40 x 30 picture of 256 colours, every index used.
void WritePalettised(const fs::path& path) {
    constexpr int W = 40, H = 30;
    std::vector<uint8_t> file(54 + 1024 + W * H);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54 + 1024);
    put32(14, 40);
    put32(18, W);
    put32(22, H);
    file[26] = 1;
    file[28] = 8;
    put32(46, 256);
    for (int i = 0; i < 256; ++i) {
        file[54 + 4 * i] = static_cast<uint8_t>(i);
        file[55 + 4 * i] = static_cast<uint8_t>(255 - i);
        file[56 + 4 * i] = static_cast<uint8_t>(i * 37);
    }
    for (int i = 0; i < W * H; ++i)
        file[54 + 1024 + i] = static_cast<uint8_t>(i * 7 + i / W);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

struct Frames {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<uint64_t> presented;
};

// The frames of one run of the renderer from the start of the program.
Frames Render(RenderOptions options) {
    SceneRandomState = 1;
    Frames f;
    const RenderResult r = RunFrames(options, nullptr, [&](int, const MemoryRegion& s, std::string&) {
        const auto* p = static_cast<const uint8_t*>(s.bits);
        f.pixels.emplace_back(p, p + size_t{s.Stride()} * s.GetRect()->bottom);
        f.presented.push_back(s.presentedPixels);
        return true;
    });
    EXPECT_EQ(r.error, "");
    return f;
}

TEST(RenderBands, FourThreadsDrawTheFramesOfOne) {
    // Other builds of this test may run at the same time.
    const fs::path dir = fs::temp_directory_path() / ("pavo_render_bands_" + std::to_string(getpid()));
    fs::create_directories(dir);
    WritePalettised(dir / "palettised.bmp");
    const std::string ini = (dir / "profile.ini").string();
    std::ofstream(ini) << "[Cube]\nNumber=3\nSize=2.0\nImage1=" << PAVO_TOOL_DATA
                       << "/wide.bmp\nImage2=" << (dir / "palettised.bmp").string() << "\n[Box]\nNumber=18\n";
    RenderOptions options;
    options.ini = ini;
    options.width = 320;
    options.height = 240;
    options.frames = 8;
    options.start = 0.4;
    std::string error;
    ASSERT_TRUE(PrepareRenderer(options, error)) << error;
    for (int depth : {32, 8})
        for (int transparency : {0, 1}) {
            options.depth = depth;
            options.transparency = transparency;
            options.threads = 1;
            const Frames one = Render(options);
            options.threads = 4;
            const Frames four = Render(options);
            ASSERT_EQ(one.pixels.size(), 8u);
            EXPECT_EQ(PlumeLastBatchBands(), 4);
            for (size_t i = 0; i < one.pixels.size(); ++i) {
                EXPECT_TRUE(one.pixels[i] == four.pixels[i])
                    << "frame " << i << ", depth " << depth << ", transparency " << transparency;
                EXPECT_EQ(one.presented[i], four.presented[i]) << "frame " << i;
            }
        }
    PlumeSetBandThreads(1);
    fs::remove_all(dir);
}

} // namespace
