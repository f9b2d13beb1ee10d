// The bitmap reader: what it accepts and what every accepted file becomes,
// what it refuses (and that only run-length files leave a message).
#include "images/dib.h"

#include "base/messages.h"
#include "resources/strings.h"

#include <gtest/gtest.h>

#include "tests/images/bmpfixture.h"

#include <climits>
#include <memory>

namespace {

// Writes small bitmap files from a BmpLayout, loads them through LoadDibFile or LoadDibStream, and
// checks the memory block that comes back or the refusal. Load returns the block in a DibPtr, so
// FreeDib runs even when an assertion leaves a test early. Table and Mask look at what follows the
// 40-byte header, while DibBits gives the pixels. Tests of refusals go on to ShownAfterFailure,
// which uses up the pending message, so it has to run after the load under test and before the
// next one. The last test checks NewRgb32Dib, which makes blank blocks without a file.
struct DibDeleter {
    void operator()(BITMAPINFOHEADER* dib) const { FreeDib(dib); }
};
using DibPtr = std::unique_ptr<BITMAPINFOHEADER, DibDeleter>;

// The temporary file object is gone by the time the caller sees the result, so the tests examine
// only what was read into memory. A null result is an empty DibPtr, which tests as false.
DibPtr Load(const BmpLayout& layout) {
    TempFile file(MakeBmp(layout));
    return DibPtr(LoadDibFile(file.path()));
}

// What a message box would say now, with the generic "corrupt" text as the
// caller's own; empties the pending message.
std::string shownText;
std::string ShownAfterFailure() {
    shownText.clear();
    // The lambda captures nothing, so the text has to travel through the namespace-scope
    // shownText. It is cleared first because it keeps its value between calls, and the presenter
    // is taken away again so later messages don't end up here.
    SetMessageBoxPresenter([](const std::string&, const std::string& text) { shownText = text; });
    ShowMessage(IDS_BITMAP_CORRUPT);
    SetMessageBoxPresenter(nullptr);
    return shownText;
}

// Entry i holds i, 2i and 3i cut to a byte: entry 100 is 100, 200, 44, since 300 - 256 = 44.
// Unequal channels reveal a swapped order, and the 0x55 in the fourth byte reveals a loader that
// clears or drops it, because the tests compare whole entries.
std::vector<uint8_t> Quads(int count) {
    std::vector<uint8_t> table;
    for (int i = 0; i < count; ++i) {
        table.insert(table.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0x55});
    }
    return table;
}

// The bytes right after the 40-byte header. They are colour entries or masks when the block has
// them, and otherwise already the first pixels, which is why some tests expect DibBits to equal
// this address.
const uint8_t* Table(const BITMAPINFOHEADER* dib) {
    return reinterpret_cast<const uint8_t*>(dib) + 40;
}
// Copies four bytes out rather than casting the byte pointer to a wider type. Index 0 is red, 1
// green and 2 blue, the order in which the masks are stored.
uint32_t Mask(const BITMAPINFOHEADER* dib, int i) {
    uint32_t m;
    std::memcpy(&m, Table(dib) + 4 * i, 4);
    return m;
}

TEST(LoadDibFile, TwentyFourBitWithFileHeaderHasPixelsRightAfterTheHeader) {
    BmpLayout layout; // 2 x 2, rows of 6 bytes padded to 8
    layout.pixels = Sequence(16);
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biSize, 40u);
    // No colour entries are counted, so nothing may stand between header and pixels; the address
    // comparison below depends on that.
    EXPECT_EQ(dib->biClrUsed, 0u);
    EXPECT_EQ(dib->biSizeImage, 16u);
    EXPECT_EQ(DibBits(dib.get()), Table(dib.get()));
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 16));
}

TEST(LoadDibFile, FourBitWithoutColourCountReadsSixteenEntries) {
    BmpLayout layout;
    // The layout sets no colour count, and the reader has to derive it from the depth: 1 << 4 = 16
    // entries, or 64 bytes of table. Taking the absent count as an empty table would make DibBits
    // point into the colours.
    layout.bitCount = 4;
    layout.width = 3; // rows of 2 bytes padded to 4
    layout.table = Quads(16);
    layout.pixels = Sequence(8, 0x10);
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biClrUsed, 16u);
    EXPECT_EQ(dib->biSizeImage, 8u);
    EXPECT_EQ(0, std::memcmp(Table(dib.get()), layout.table.data(), 64));
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 8));
}

TEST(LoadDibFile, OldStyleEightBitGetsTheFullHeaderAndWidenedTable) {
    BmpLayout layout;
    // A 12-byte header goes with colour entries of three bytes. The loaded block must have the
    // 40-byte form with four-byte entries, so table offsets differ between file and memory: entry
    // 100 lies 300 bytes into the stored table and 400 bytes into the loaded one.
    layout.headerSize = 12;
    layout.bitCount = 8;
    layout.width = 3;
    layout.height = 2;
    // Each entry is i, its complement and 7i, cut to a byte. Entry 100 is 100, 155, 188, as 700 -
    // 512 = 188. The loop further down expects the same three values followed by a zero that the
    // file never held.
    for (int i = 0; i < 256; ++i)
        layout.table.insert(layout.table.end(), {uint8_t(i), uint8_t(~i), uint8_t(i * 7)});
    layout.pixels = Sequence(8, 0x80);
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biSize, 40u);
    EXPECT_EQ(dib->biWidth, 3);
    EXPECT_EQ(dib->biHeight, 2);
    EXPECT_EQ(dib->biCompression, BI_RGB);
    EXPECT_EQ(dib->biSizeImage, 8u);
    EXPECT_EQ(dib->biClrUsed, 256u);
    const uint8_t* quads = Table(dib.get());
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(quads[4 * i], uint8_t(i));
        EXPECT_EQ(quads[4 * i + 1], uint8_t(~i));
        EXPECT_EQ(quads[4 * i + 2], uint8_t(i * 7));
        EXPECT_EQ(quads[4 * i + 3], 0);
    }
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 8));
}

TEST(LoadDibFile, BarePackedDibReadsPixelsAfterItsTable) {
    BmpLayout layout;
    // Without a file header there is no stored offset to the pixels, so the reader must work it
    // out from the header and the table: 40 + 2 * 4 = 48. Nine one-bit pixels need two bytes,
    // padded to four, and three rows make the 12 bytes compared below.
    layout.fileHeader = false;
    layout.bitCount = 1;
    layout.width = 9;
    layout.height = 3;
    layout.table = Quads(2);
    layout.pixels = Sequence(12);
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biClrUsed, 2u);
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 12));
}

TEST(LoadDibFile, FileHeaderOffsetSkipsBytesBeforeThePixels) {
    BmpLayout layout;
    // Six bytes lie between the header and the pixels, and only the offset in the file header
    // accounts for them. A reader that went straight on after the header would return these bytes
    // as the start of the first row.
    layout.gap = 6;
    layout.pixels = Sequence(16);
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 16));
}

TEST(LoadDibFile, LaterHeadersAreReadWithTheirTableAfterTheHeader) {
    // Both longer headers are tried with and without a file header, because the table's place
    // depends on the header's own size and the pixels' place on either the stored offset or the
    // table's end.
    for (uint32_t headerSize : {108u, 124u}) {
        for (bool fileHeader : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << headerSize << (fileHeader ? " with" : " without") << " file header");
            BmpLayout layout;
            layout.headerSize = headerSize;
            layout.fileHeader = fileHeader;
            layout.bitCount = 8;
            layout.width = 4;
            layout.height = 2;
            // A count below the 256 that eight bits allow must be kept, not rounded up. Three
            // entries take 12 bytes, so the pixels start at Table + 12, and the pixel values below
            // stay within 0 to 2.
            layout.clrUsed = 3;
            layout.table = Quads(3);
            layout.pixels = {0, 1, 2, 1, 2, 1, 0, 0};
            DibPtr dib = Load(layout);
            ASSERT_TRUE(dib);
            EXPECT_EQ(dib->biSize, 40u) << "the block always carries the 40-byte form";
            EXPECT_EQ(dib->biClrUsed, 3u);
            EXPECT_EQ(0, std::memcmp(Table(dib.get()), layout.table.data(), 12));
            EXPECT_EQ(DibBits(dib.get()), Table(dib.get()) + 12);
            EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 8));
        }
    }
}

TEST(LoadDibFile, TopDownRowsAreTurnedBottomUp) {
    BmpLayout layout;
    layout.bitCount = 8;
    layout.width = 4;
    // The negative height marks rows stored from the top down. The loaded block has to report 3
    // and hold the rows in reverse, so the row of threes, stored last, comes first.
    layout.height = -3;
    layout.sizeImage = 12; // recorded, so the size check must use the row count
    layout.table = Quads(256);
    layout.pixels = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}; // top row first
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biHeight, 3);
    const std::vector<uint8_t> bottomUp = {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), bottomUp.data(), 12));
}

// Masks the samplers read as they stand are kept; any other masks give a
// 32-bit BI_RGB picture with each channel widened to 0..255.
TEST(LoadDibFile, MaskedPicturesBecomeWhatTheSamplersRead) {
    // One masked picture of two pixels in one row. When kept is true the loaded pixels must equal
    // the stored bytes and bgr is empty; otherwise bgr lists six expected channel values.
    struct Case {
        const char* what;
        uint32_t headerSize;
        uint16_t bitCount;
        uint32_t masks[3]; // red, green, blue
        std::vector<uint8_t> pixels;
        bool kept;
        std::vector<uint8_t> bgr; // expected when converted: blue, green, red of each pixel
    };
    // Stored bytes are low byte first, so 0x10, 0x84 is the word 0x8410. Its red is 16 of 31, its
    // green 32 of 63 and its blue 16 of 31, which widen to 132, 130 and 132. In the 10-10-10 case
    // the first four bytes form 0x3FF003FF: red and blue are full and green is zero, giving 255,
    // 0, 255.
    const Case cases[] = {
        {"5-5-5 kept", 40, 16, {0x7C00, 0x03E0, 0x001F}, {0x1F, 0x7C, 0xE0, 0x03}, true, {}},
        {"8-8-8 kept", 40, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 0, 4, 5, 6, 0}, true, {}},
        // 0xF800 pure red, 0x07E0 pure green, 0x8410 a half grey, 0x001F blue.
        {"5-6-5", 40, 16, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07}, false, {0, 0, 255, 0, 255, 0}},
        {"5-6-5 in a v5 header",
         124,
         16,
         {0xF800, 0x07E0, 0x001F},
         {0x10, 0x84, 0x1F, 0x00},
         false,
         {132, 130, 132, 255, 0, 0}},
        {"red in the low byte",
         108,
         32,
         {0xFF, 0xFF00, 0xFF0000},
         {10, 20, 30, 0, 40, 50, 60, 0},
         false,
         {30, 20, 10, 60, 50, 40}},
        {"10-10-10",
         40,
         32,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         {0xFF, 0x03, 0xF0, 0x3F, 0, 0, 0, 0},
         false,
         {255, 0, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout layout;
        layout.headerSize = c.headerSize;
        layout.bitCount = c.bitCount;
        layout.compression = BI_BITFIELDS;
        layout.width = 2;
        layout.height = 1;
        // With a 40-byte header the masks follow it, in the place of a colour table. The longer
        // headers have fields for them, so there they go into layout.masks and no table is
        // written.
        if (c.headerSize == 40) {
            for (uint32_t m : c.masks)
                Put32(layout.table, m);
        } else {
            std::copy(std::begin(c.masks), std::end(c.masks), layout.masks);
        }
        layout.pixels = c.pixels;
        DibPtr dib = Load(layout);
        ASSERT_TRUE(dib);
        // A kept picture still carries its three masks between header and pixels. A converted one
        // has none, so its pixels must begin right after the header, and two pixels of four bytes
        // make the size 8.
        if (c.kept) {
            EXPECT_EQ(dib->biCompression, BI_BITFIELDS);
            EXPECT_EQ(dib->biBitCount, c.bitCount);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Mask(dib.get(), i), c.masks[i]);
            EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), c.pixels.data(), c.pixels.size()));
            continue;
        }
        EXPECT_EQ(dib->biCompression, BI_RGB);
        EXPECT_EQ(dib->biBitCount, 32);
        EXPECT_EQ(dib->biSizeImage, 8u);
        EXPECT_EQ(dib->biClrUsed, 0u);
        const uint8_t* px = DibBits(dib.get());
        EXPECT_EQ(px, Table(dib.get()));
        // Only blue, green and red are compared; the fourth byte of a converted pixel is not
        // looked at.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(px[4 * i], c.bgr[3 * i]);
            EXPECT_EQ(px[4 * i + 1], c.bgr[3 * i + 1]);
            EXPECT_EQ(px[4 * i + 2], c.bgr[3 * i + 2]);
        }
    }
}

TEST(LoadDibFile, RunLengthFilesAreRefusedWithTheirOwnMessage) {
    for (uint32_t compression : {BI_RLE8, BI_RLE4}) {
        BmpLayout layout;
        layout.bitCount = compression == BI_RLE8 ? 8 : 4;
        layout.compression = compression;
        // The table is complete for the depth, 256 or 16 entries, and the two pixel bytes are the
        // run-length code for the end of the bitmap. The compression is therefore what gets the
        // file refused, not a short file.
        layout.table = Quads(1 << layout.bitCount);
        layout.pixels = {0, 1};
        EXPECT_FALSE(Load(layout));
        // Must follow the load, since the reader leaves its text pending and showing a message
        // uses it up. That also keeps the RLE8 text from being mistaken for that of the RLE4 pass.
        EXPECT_EQ(ShownAfterFailure(), LoadStringResource(IDS_RLE_UNSUPPORTED));
    }
}

// Every other refusal is silent: the caller's own message stands.
TEST(LoadDibFile, RefusesCorruptAndOversizedFilesSilently) {
    BmpLayout good;
    // The starting point has to load: two rows of eight bytes, 16 in all. Each case then changes a
    // fresh copy, so a refusal can be put down to what the case changed.
    good.pixels = Sequence(16);
    ASSERT_TRUE(Load(good));

    struct Case {
        const char* what;
        void (*spoil)(BmpLayout&);
    };
    // Several cases pass only if sizes are worked out in more than 32 bits. A width of 0x40000000
    // at 32 bits needs rows of 4 GiB, which wraps to 0, and a colour count of 0x40000000 at four
    // bytes each wraps the same way. The most negative height has no positive counterpart in 32
    // bits, so it cannot simply be negated. Row counts of 32769 are one past the limit in either
    // direction.
    const Case cases[] = {
        {"image size one byte too large", [](BmpLayout& s) { s.sizeImage = 17; }},
        {"image size one byte too small", [](BmpLayout& s) { s.sizeImage = 15; }},
        {"pixels one byte short", [](BmpLayout& s) { s.pixels.pop_back(); }},
        {"no pixels at all", [](BmpLayout& s) { s.pixels.clear(); }},
        {"short information header",
         [](BmpLayout& s) { s.fileHeader = false, s.headerSize = 12, s.pixels.clear(); }},
        {"short colour table", [](BmpLayout& s) { s.bitCount = 8, s.table = Quads(255), s.pixels.clear(); }},
        {"short masks",
         [](BmpLayout& s) { s.bitCount = 16, s.compression = BI_BITFIELDS, s.pixels.clear(); }},
        {"masks at eight bits",
         [](BmpLayout& s) {
             // Twelve mask bytes and two full rows of four bytes are present, so nothing is
             // missing from this file. It must be refused for pairing masks with eight-bit pixels.
             s.bitCount = 8, s.compression = BI_BITFIELDS, s.table.assign(12, 0xFF), s.pixels.resize(8);
         }},
        {"zero width", [](BmpLayout& s) { s.width = 0; }},
        {"negative width", [](BmpLayout& s) { s.width = -2; }},
        {"zero height", [](BmpLayout& s) { s.height = 0; }},
        {"zero bit count", [](BmpLayout& s) { s.bitCount = 0; }},
        {"more rows than the renderer addresses", [](BmpLayout& s) { s.width = 1, s.height = 32769; }},
        {"as many rows top-down", [](BmpLayout& s) { s.width = 1, s.height = -32769; }},
        {"the most negative height", [](BmpLayout& s) { s.height = INT_MIN; }},
        {"old-style height beyond the row limit",
         [](BmpLayout& s) { s.headerSize = 12, s.width = 1, s.height = 40000; }},
        {"row size beyond 32 bits", [](BmpLayout& s) { s.width = INT_MAX, s.bitCount = 32; }},
        {"row size wrapping 32 bits",
         [](BmpLayout& s) { s.width = 0x40000000, s.bitCount = 32, s.height = 1; }},
        {"image size beyond 32 bits",
         [](BmpLayout& s) { s.width = 65536, s.bitCount = 32, s.height = 32768; }},
        // 128 KiB rows times 32768 is 4 GiB, which a 32-bit product wraps to 0.
        {"image size wrapping 32 bits",
         [](BmpLayout& s) { s.width = 0x8000, s.bitCount = 32, s.height = 32768; }},
        {"pixels larger than the file",
         [](BmpLayout& s) { s.width = 4000, s.height = 4000, s.bitCount = 8; }},
        {"colour count larger than the file", [](BmpLayout& s) { s.clrUsed = 0x40000000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout layout = good;
        c.spoil(layout);
        // A message left pending by an earlier load or test would be shown instead of the generic
        // text, and the comparison below would fail for the wrong reason.
        DiscardPendingMessage();
        EXPECT_FALSE(Load(layout));
        EXPECT_EQ(ShownAfterFailure(), LoadStringResource(IDS_BITMAP_CORRUPT));
    }
}

TEST(LoadDibFile, HeaderSizeBeyondTheFileIsRefused) {
    BmpLayout layout;
    layout.pixels = Sequence(16);
    std::vector<uint8_t> bytes = MakeBmp(layout);
    for (uint32_t size : {0x7FFFFFF0u, 0xFFFFFFFFu, 200u}) {
        SCOPED_TRACE(size);
        // The file header takes 14 bytes, so this overwrites the information header's size, its
        // first field. The two huge values would overflow 32-bit arithmetic, signed or unsigned,
        // once an offset is added; 200 overflows nothing but is still more than this small file
        // holds.
        std::memcpy(bytes.data() + 14, &size, 4);
        TempFile file(bytes);
        EXPECT_FALSE(DibPtr(LoadDibFile(file.path())));
    }
}

TEST(LoadDibFile, MissingFoldersAndFifosGiveNull) {
    EXPECT_FALSE(LoadDibFile(nullptr));
    EXPECT_FALSE(LoadDibFile("/nonexistent/picture.bmp"));
    EXPECT_FALSE(LoadDibFile(testing::TempDir().c_str())) << "a folder";
    // A FIFO with no writer would block an ordinary open for ever.
    std::string fifo = testing::TempDir() + "pavo_fifo_" + std::to_string(::getpid());
    // An assertion, because without the FIFO the load below would return null merely for a missing
    // file and prove nothing. The process id in the name keeps test runs going on at the same time
    // apart.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(LoadDibFile(fifo.c_str()));
    std::remove(fifo.c_str());
}

// A colour table is read only as far as the pixels can use it: the stored
// count may claim far more, and a bare DIB's pixels still follow the whole
// stored table.
TEST(LoadDibFile, ColourTableIsNoLongerThanTheBitCountAllows) {
    // clrUsed is both the stored count and the number of entries really written to the file; kept
    // is how many the loaded block may have. Eight bits can use 256 of 300 entries, and 24-bit
    // pixels use none.
    struct Case {
        const char* what;
        bool fileHeader;
        uint16_t bitCount;
        uint32_t clrUsed, kept;
    } cases[] = {
        {"24 bits with a table", true, 24, 1000, 0}, {"24 bits with a table, bare", false, 24, 1000, 0},
        {"8 bits, 300 entries", false, 8, 300, 256}, {"4 bits, 17 entries", true, 4, 17, 16},
        {"8 bits, 20 entries", false, 8, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout layout;
        layout.fileHeader = c.fileHeader;
        layout.bitCount = c.bitCount;
        layout.clrUsed = c.clrUsed;
        layout.table = Quads(int(c.clrUsed));
        // Two rows of two pixels, the layout's default size. In the bare file with 300 entries
        // they start 1200 bytes after the header, although only 1024 bytes of table are kept.
        // Looking for them after 256 entries would return colours as pixels.
        layout.pixels = Sequence(DibStride(2, c.bitCount) * 2, 3);
        DibPtr dib = Load(layout);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biClrUsed, c.kept);
        EXPECT_EQ(DibBits(dib.get()), Table(dib.get()) + 4 * c.kept);
        EXPECT_EQ(0, std::memcmp(Table(dib.get()), layout.table.data(), 4 * c.kept));
        EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), layout.pixels.size()));
    }
}

// A picture longer than MaxPictureSide on a side is shrunk to it as it is
// read, whatever its depth, into 32 bits: each pixel the average of the
// stored ones over it, the picture's shape and orientation kept.
TEST(LoadDibFile, VeryLargePicturesAreShrunkAsTheyAreRead) {
    // Quadrants by stored colour: bottom left, bottom right, top left, top right.
    const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    // The longer side becomes 2048 and the other is scaled by the same factor and rounded down.
    // For 4100 x 6 that is 6 * 2048 / 4100 = 2.99, so 2 rows; for 3001 x 40 it is 27.3, so 27.
    struct Case {
        const char* what;
        int32_t width, height; // negative: top-down
        uint16_t bitCount;
        uint32_t compression;
        int32_t outWidth, outHeight;
    } cases[] = {
        {"24 bits, wide", 4100, 6, 24, BI_RGB, 2048, 2},
        {"32 bits, tall, top-down", 10, -4099, 32, BI_RGB, 4, 2048},
        {"8 bits", 3001, 40, 8, BI_RGB, 2048, 27},
        {"4 bits", 2500, 9, 4, BI_RGB, 2048, 7},
        {"2 bits", 2100, 4, 2, BI_RGB, 2048, 3},
        {"1 bit, colours left and right only", 4099, 5, 1, BI_RGB, 2048, 2},
        {"16 bits as 5-5-5", 2049, 4, 16, BI_RGB, 2048, 3},
        {"16 bits as 5-6-5", 3000, 8, 16, BI_BITFIELDS, 2048, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.bitCount = c.bitCount;
        layout.compression = c.compression;
        const int64_t rows = c.height < 0 ? -int64_t(c.height) : c.height;
        const bool twoColours = c.bitCount == 1;
        if (c.bitCount <= 8) {
            for (const auto& q : bgr)
                layout.table.insert(layout.table.end(), {q[0], q[1], q[2], 0});
            // Sizes the table to four bytes for each colour the depth can have. At one bit that is
            // eight bytes, which cuts the four quadrant colours to the first two; at eight bits it
            // adds zeros up to 1024.
            layout.table.resize(size_t(4) << c.bitCount, 0);
        } else if (c.compression == BI_BITFIELDS) {
            for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
                for (int k = 0; k < 4; ++k)
                    layout.table.push_back(uint8_t(m >> (8 * k)));
        }
        const uint32_t stride = DibStride(c.width, c.bitCount);
        layout.pixels.assign(size_t(stride) * rows, 0);
        for (int64_t r = 0; r < rows; ++r) {
            // Row r counts from the start of the file, so it is turned round for a top-down
            // picture before being compared with the middle. With 4099 such rows, row 0 becomes
            // 4098 and gets the top colours.
            const bool top = (c.height < 0 ? rows - 1 - r : r) >= rows / 2;
            uint8_t* row = layout.pixels.data() + size_t(r) * stride;
            for (int32_t x = 0; x < c.width; ++x) {
                const int q = twoColours ? (x >= c.width / 2) : (top ? 2 : 0) + (x >= c.width / 2);
                if (c.bitCount <= 8) {
                    const int bit = x * c.bitCount;
                    // Pixels fill a byte from its high bits down. At four bits, pixel 1 starts at
                    // bit 4 and is shifted by 8 - 4 - 4 = 0, into the low half. The OR keeps
                    // neighbours in the same byte, which works because the rows start as zeros.
                    row[bit / 8] |= uint8_t(q << (8 - c.bitCount - bit % 8));
                } else if (c.bitCount == 16) {
                    const bool wide = c.compression == BI_BITFIELDS; // 5-6-5
                    const uint16_t r5 = bgr[q][2] ? 31 : 0, g = bgr[q][1] ? (wide ? 63 : 31) : 0,
                                   b5 = bgr[q][0] ? 31 : 0;
                    // White comes out as 0xFFFF in 5-6-5 and as 0x7FFF in 5-5-5, and is stored low
                    // byte first. Channels are either empty or full, so widening must give exactly
                    // 0 or 255.
                    const uint16_t v =
                        wide ? uint16_t(r5 << 11 | g << 5 | b5) : uint16_t(r5 << 10 | g << 5 | b5);
                    row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
                } else {
                    std::memcpy(row + x * (c.bitCount / 8), bgr[q], 3);
                }
            }
        }
        DibPtr dib = Load(layout);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biBitCount, 32);
        EXPECT_EQ(dib->biCompression, BI_RGB);
        EXPECT_EQ(dib->biClrUsed, 0u);
        // The size is asserted rather than expected because the corner reads below use the
        // expected dimensions, and would leave the block if it were smaller.
        ASSERT_EQ(dib->biWidth, c.outWidth);
        ASSERT_EQ(dib->biHeight, c.outHeight);
        const uint8_t* bits = DibBits(dib.get());
        const uint32_t outStride = DibStride(c.outWidth, 32);
        const auto at = [&](int x, int y) { return bits + size_t(y) * outStride + 4 * size_t(x); };
        // Stored row 0 is the bottom one, so these corners come in the same order as the colours
        // in bgr. Each corner pixel averages stored pixels of a single colour, so the match can be
        // exact.
        const int corners[4][2] = {
            {0, 0}, {c.outWidth - 1, 0}, {0, c.outHeight - 1}, {c.outWidth - 1, c.outHeight - 1}};
        for (int k = 0; k < 4; ++k) {
            // With two colours only left and right differ, and odd corners are the right-hand
            // ones.
            const int q = twoColours ? k & 1 : k;
            EXPECT_EQ(0, std::memcmp(at(corners[k][0], corners[k][1]), bgr[q], 3)) << "corner " << k;
        }
    }
}

// One-pixel black and white stripes halved: averaged to grey, not picked.
TEST(LoadDibFile, ShrinkingAveragesThePixels) {
    // The width is exactly twice 2048, so an output pixel covers one black and one white column.
    // Three rows scale to 1.5, rounded down to one, and since the stripes run from top to bottom
    // the rows don't affect the average.
    BmpLayout layout;
    layout.width = 4096;
    layout.height = 3;
    layout.pixels.assign(size_t(DibStride(4096, 24)) * 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 4096; x += 2)
            std::memset(layout.pixels.data() + size_t(y) * DibStride(4096, 24) + 3 * x, 255, 3);
    DibPtr dib = Load(layout);
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->biWidth, 2048);
    ASSERT_EQ(dib->biHeight, 1);
    for (int x : {0, 1, 1000, 2047})
        EXPECT_EQ(DibBits(dib.get())[4 * x + 1], 128) << x; // (0 + 255 + 1) / 2
}

TEST(LoadDibStream, ReadsFromTheCurrentPosition) {
    BmpLayout layout;
    layout.pixels = Sequence(16);
    // Five foreign bytes come before the bitmap. The pixel offset in its file header counts from
    // the bitmap's own start, so a reader that measured it from the start of the stream would land
    // five bytes early.
    std::vector<uint8_t> bytes(5, 0xAA);
    std::vector<uint8_t> bmp = MakeBmp(layout);
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fseek(file, 5, SEEK_SET), 0);
    // The stream reads straight from bytes, which therefore has to outlive it. The test closes the
    // stream itself once the load is done, and the block must still be usable afterwards.
    DibPtr dib(LoadDibStream(file));
    std::fclose(file);
    ASSERT_TRUE(dib);
    EXPECT_EQ(0, std::memcmp(DibBits(dib.get()), layout.pixels.data(), 16));
}

} // namespace

namespace {

TEST(NewRgb32Dib, MakesABlankBottomUpPictureWithinTheRendererLimits) {
    DibPtr dib(NewRgb32Dib(3, 2));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biSize, 40u);
    EXPECT_EQ(dib->biPlanes, 1);
    EXPECT_EQ(dib->biBitCount, 32);
    EXPECT_EQ(dib->biCompression, BI_RGB);
    EXPECT_EQ(dib->biSizeImage, 24u);
    EXPECT_EQ(dib->biClrUsed, 0u);
    EXPECT_EQ(DibBits(dib.get()), Table(dib.get()));
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(DibBits(dib.get())[i], 0);

    // Zero and negative sides come first, then one row past the limit. A picture of 65536 x 32768
    // would need 8 GiB, and a row of 0x20000000 pixels needs 0x80000000 bytes, one more than a
    // signed 32-bit size can hold.
    const std::pair<int32_t, int32_t> refused[] = {{0, 1},     {1, 0},         {-1, 1},        {1, -1},
                                                   {1, 32769}, {65536, 32768}, {0x20000000, 1}};
    for (auto [w, h] : refused)
        EXPECT_FALSE(DibPtr(NewRgb32Dib(w, h))) << w << " x " << h;
    // The row limit itself is allowed; only 32769 and beyond are refused.
    EXPECT_TRUE(DibPtr(NewRgb32Dib(1, 32768)));
}

} // namespace
