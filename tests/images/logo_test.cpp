// The built-in logo: what the executable carries, that it is the committed
// picture, and that the start-up check refuses any other.
#include "images/dib.h"
#include "images/faceimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Header, 16 colours of 4 bytes, then 197 rows of 100 bytes: a row of 197 four-bit texels takes
// 98.5 bytes and is padded to a multiple of four.
constexpr size_t LogoBytes = 40 + 64 + 19700;

TEST(Logo, ResourceIsTheFourBitPictureOfTheRightSize) {
    const BITMAPINFOHEADER* logo = LoadDibResource(IDB_LOGO);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->biSize, 40u);
    EXPECT_EQ(logo->biWidth, 197);
    EXPECT_EQ(logo->biHeight, 197);
    EXPECT_EQ(logo->biPlanes, 1);
    EXPECT_EQ(logo->biBitCount, 4);
    EXPECT_EQ(logo->biCompression, BI_RGB);
    EXPECT_EQ(logo->biSizeImage, 19700u);
    EXPECT_EQ(logo->biXPelsPerMeter, 0);
    EXPECT_EQ(logo->biYPelsPerMeter, 0);
    EXPECT_EQ(logo->biClrUsed, 16u);
    EXPECT_EQ(DibBits(logo), reinterpret_cast<const uint8_t*>(logo) + 40 + 64);
    EXPECT_EQ(LoadDibResource(141), nullptr);
    EXPECT_EQ(LoadDibResource(0), nullptr);
}

TEST(Logo, CarriedLogoIsTheCommittedFileAndReadsBackTheSame) {
    std::ifstream in(PAVO_SOURCE_DIR "/resources/logo.bmp", std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file puts a 14-byte file header before the block. A wrong size must end the test here,
    // since the comparison below reads LogoBytes from offset 14.
    ASSERT_EQ(file.size(), 14 + LogoBytes);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    const BITMAPINFOHEADER* logo = LoadDibResource(IDB_LOGO);
    EXPECT_EQ(0, std::memcmp(logo, file.data() + 14, LogoBytes));

    BITMAPINFOHEADER* read = LoadDibFile(PAVO_SOURCE_DIR "/resources/logo.bmp");
    ASSERT_TRUE(read);
    EXPECT_EQ(0, std::memcmp(read, logo, LogoBytes));
    FreeDib(read);
}

TEST(Logo, CheckAcceptsOnlyTheUnalteredLogo) {
    const BITMAPINFOHEADER* logo = LoadDibResource(IDB_LOGO);
    ASSERT_TRUE(CheckLogoDib(logo)) << "remade the logo? update LogoDigest in images/logo.cpp";
    EXPECT_FALSE(CheckLogoDib(nullptr));

    // Aligned because the bytes are read through a BITMAPINFOHEADER, whose widest fields are 32
    // bits.
    alignas(4) static unsigned char copy[LogoBytes];
    auto* altered = reinterpret_cast<BITMAPINFOHEADER*>(copy);
    // Offset 4 is the low byte of biWidth, so its flip turns 197 into 196; 40 and 103 are the
    // table's first and last bytes, 104 and 19803 those of the pixels.
    const size_t spots[] = {4, 40, 40 + 63, 104, 104 + 9850, LogoBytes - 1}; // width, table, pixels
    for (size_t spot : spots) {
        SCOPED_TRACE(spot);
        std::memcpy(copy, logo, LogoBytes);
        // The fresh copy passes first, so the refusal below can only come from the one flipped
        // bit.
        EXPECT_TRUE(CheckLogoDib(altered));
        copy[spot] ^= 0x01;
        EXPECT_FALSE(CheckLogoDib(altered));
    }

    SetDefaultDib(logo);
    EXPECT_TRUE(CheckDefaultDib());
    // The copy still carries the loop's last flip, in its final byte.
    SetDefaultDib(altered);
    EXPECT_FALSE(CheckDefaultDib());
    SetDefaultDib(nullptr);
    EXPECT_FALSE(CheckDefaultDib());
}

} // namespace
