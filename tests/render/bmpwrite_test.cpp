// The .bmp debug aid: the file holds the target's header, palette and rows.
#include "render/palette.h"

#include "render_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using namespace rendertest;

// An unopenable file yields an empty vector, which the caller's size check catches before any byte
// is indexed.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteTargetBmp, EightAndThirtyTwoBitTargets) {
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    const std::string path = ::testing::TempDir() + "plume_target.bmp";
    for (int bitCount : {8, 32}) {
        TestTarget t(5, 3, bitCount);
        // Covers whole strides, so any row padding is patterned and compared too.
        for (int i = 0; i < t.stride * 3; ++i)
            t.Bits()[i] = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(PlumeWriteTargetBmp(path.c_str()), 0);
        const std::vector<uint8_t> f = ReadFile(path);
        // Pixel rows start after the 14-byte file header, the 40-byte info header and, at 8 bits,
        // 256 four-byte palette entries: 1078, or 54 at 32 bits.
        const uint32_t offset = 14 + 40 + (bitCount == 8 ? 1024 : 0);
        // Must stop the test on failure, since the reads below index f unchecked.
        ASSERT_EQ(f.size(), offset + t.stride * 3u);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        BITMAPINFOHEADER h;
        // Copied because offset 14 is not aligned for the struct.
        std::memcpy(&h, f.data() + 14, sizeof h);
        EXPECT_EQ(h.biWidth, 5);
        EXPECT_EQ(h.biHeight, 3);
        EXPECT_EQ(h.biBitCount, bitCount);
        EXPECT_TRUE(std::equal(t.Bits(), t.Bits() + t.stride * 3, f.begin() + offset));
        if (bitCount == 8) {
            EXPECT_EQ(f[14 + 40 + 4 * 249 + 2], 0xFF); // entry 249 red, stored blue-green-red
        }
    }
    std::remove(path.c_str());
    TestTarget shallow(8, 8, 16);
    EXPECT_EQ(PlumeWriteTargetBmp(path.c_str()), -1);
    // A depth that was written successfully above, so the -1 comes from the path.
    TestTarget t(8, 8, 32);
    EXPECT_EQ(PlumeWriteTargetBmp("/nonexistent-folder/x.bmp"), -1);
}

} // namespace
