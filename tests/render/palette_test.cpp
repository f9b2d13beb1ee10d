// Built-in palettes, nearest-colour matching, the tables PlumeSetPalette
// builds and the colour-to-pattern rule at every depth.
#include "render/palette.h"
#include "render/state.h"

#include "render_fixture.h"

#include <set>

namespace {

using namespace rendertest;

// Checks the palette tables and the dither patterns built from them. Tests install a palette or
// select a target, call PlumeSetColour, then read the tables or ditherPattern from the current
// state; PatternByte picks pixel x, 0 to 3, of an 8-bit row, lowest byte first. Colours passed to
// PlumeSetColour hold red in the low byte, while the palette checks pack red highest. The state
// outlives a test, so those that install another palette put the default back.
uint8_t PatternByte(int row, int x) {
    return static_cast<uint8_t>(PlumeCurrentState().ditherPattern[row] >> (8 * x));
}

class PaletteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(PlumeSetPalette(PlumeGetDefaultPalette(0)), 0); }
};

TEST(StandardPalette, CubeThenGreys) {
    // 216 cube colours and 31 greys make 247.
    EXPECT_EQ(StandardPalette.palNumEntries, 247);
    // The cube index is red + 6 * green + 36 * blue in steps of 0x33: 1 + 12 + 180 = 193 gives
    // levels 1, 2 and 5.
    const PALETTEENTRY& c = StandardPalette.palPalEntry[1 + 6 * 2 + 36 * 5];
    EXPECT_EQ((std::tuple{c.peRed, c.peGreen, c.peBlue}), (std::tuple{0x33, 0x66, 0xFF}));
    // The greys are 255 * j / 30 with halves rounded up: j = 1 gives 8.5, stored as 9, and j = 15
    // gives 127.5, stored as 128.
    const uint8_t greys[] = {0,   9,   17,  26,  34,  43,  51,  60,  68,  77,  85,  94,  102, 111, 119, 128,
                             136, 145, 153, 162, 170, 179, 187, 196, 204, 213, 221, 230, 238, 247, 255};
    for (int j = 0; j < 31; ++j)
        EXPECT_EQ(StandardPalette.palPalEntry[216 + j].peRed, greys[j]) << j;
}

TEST(DefaultPalette, DistinctAndHoldsEveryStandardColour) {
    std::set<uint32_t> colours;
    for (const PALETTEENTRY& e : DefaultPalette.palPalEntry) {
        colours.insert(e.peRed << 16 | e.peGreen << 8 | e.peBlue);
        EXPECT_EQ(e.peFlags, 0);
    }
    EXPECT_EQ(colours.size(), 256u);
    // Six greys (0, 51, 102, 153, 204, 255) repeat cube colours, so the 247 entries hold 241
    // different colours, and each needs an exact match.
    for (int i = 0; i < 247; ++i) {
        const PALETTEENTRY& e = StandardPalette.palPalEntry[i];
        EXPECT_TRUE(colours.count(e.peRed << 16 | e.peGreen << 8 | e.peBlue)) << i;
    }
    // Spot checks across the table.
    auto rgb = [](int i) {
        const PALETTEENTRY& e = DefaultPalette.palPalEntry[i];
        return e.peRed << 16 | e.peGreen << 8 | e.peBlue;
    };
    EXPECT_EQ(rgb(9), 0xA6CAF0);
    EXPECT_EQ(rgb(100), 0x3300CC);
    EXPECT_EQ(rgb(246), 0xFFFBF0);
    EXPECT_EQ(rgb(255), 0xFFFFFF);
}

TEST(FindNearestColour, TiesGoToTheHighestIndex) {
    LOGPALETTE p{0x300, 4, {}};
    p.palPalEntry[0] = {10, 0, 0, 0};
    p.palPalEntry[1] = {30, 0, 0, 0};
    p.palPalEntry[2] = {10, 0, 0, 0};
    p.palPalEntry[3] = {200, 0, 0, 0};
    EXPECT_EQ(FindNearestColour(20, 0, 0, &p), 2); // 0, 1 and 2 at distance 100
    // Entries 0 and 2 are both at distance 1, so the later one wins again.
    EXPECT_EQ(FindNearestColour(11, 0, 0, &p), 2);
    EXPECT_EQ(FindNearestColour(255, 255, 255, &p), 3);
    p.palNumEntries = 2; // searches only the counted entries
    // Entry 3 matches exactly but lies beyond the count, so 30 at index 1 is the nearest left.
    EXPECT_EQ(FindNearestColour(200, 0, 0, &p), 1);
}

TEST_F(PaletteTest, StdToPaletteAndInverseMapCorners) {
    EXPECT_EQ(PlumeCurrentState().StdToPalette[0], 0);
    // 5 is full red in the cube, 215 is 5 + 30 + 180, white, and 216 + 15 is the grey 128.
    EXPECT_EQ(PlumeCurrentState().StdToPalette[5], 249);
    EXPECT_EQ(PlumeCurrentState().StdToPalette[215], 255);
    EXPECT_EQ(PlumeCurrentState().StdToPalette[216 + 15], 248);
    EXPECT_EQ(PlumeCurrentState().StdToPalette[216], 0); // grey 0 shares black's index
    EXPECT_EQ(PlumeCurrentState().InverseColourMap[0], 0);
    // The map takes 5 bits a channel, red lowest, so white is 31 + 992 + 31744 = 32767, the last
    // entry.
    EXPECT_EQ(PlumeCurrentState().InverseColourMap[31 + 32 * 31 + 1024 * 31], 255);
    EXPECT_EQ(PlumeCurrentState().InverseColourMap[31], 249); // (31, 0, 0): red
    EXPECT_EQ(PlumeCurrentState().PaletteToStd[249], 5);
    // Channel tables hold four times the channel value, so full red is 1020.
    EXPECT_EQ(PlumeCurrentState().redTable[249], 4 * 255);
    // The ramp gives 17 consecutive sums to each grey: 255 to 271 all belong to grey 15, and this
    // is the last of them.
    EXPECT_EQ(PlumeCurrentState().GreyRamp[17 * 15 + 16], 248);
}

TEST_F(PaletteTest, InverseMapIsRebuiltOnlyWhenThePaletteChanges) {
    PlumeCurrentState().InverseColourMap[100] = 77; // a mark the rebuild would overwrite
    PlumeSetPalette(PlumeGetDefaultPalette(0));
    EXPECT_EQ(PlumeCurrentState().InverseColourMap[100], 77);
    // One differing entry is enough to count as a new palette and force the rebuild.
    LOGPALETTE changed = DefaultPalette;
    changed.palPalEntry[200] = {1, 2, 3, 0};
    PlumeSetPalette(&changed);
    EXPECT_NE(PlumeCurrentState().InverseColourMap[100], 77);
    // Besides restoring the palette, this rebuilds the map, so no marked entry reaches a later
    // test.
    PlumeSetPalette(PlumeGetDefaultPalette(0));
}

TEST_F(PaletteTest, DirectModeMapsIdentityAndSearchesTheTarget) {
    PlumeSetPalette(PlumeGetDefaultPalette(1));
    // In this mode both index tables are the identity, while the channel tables and the inverse
    // map follow the installed palette itself.
    EXPECT_EQ(PlumeCurrentState().StdToPalette[77], 77);
    EXPECT_EQ(PlumeCurrentState().PaletteToStd[200], 200);
    EXPECT_EQ(PlumeCurrentState().greenTable[11], 4 * 0xFF); // E6FFE6: the palette's own colour
    EXPECT_EQ(PlumeCurrentState().InverseColourMap[0], 0);
    EXPECT_EQ(PlumeCurrentState().InverseColourMap[32767], 255);
    PlumeSetPalette(PlumeGetDefaultPalette(0));
}

TEST_F(PaletteTest, EightBitPatterns) {
    TestTarget t(8, 8, 8);
    // 128 lies between the cube reds 102 and 153, so only these two indices may appear.
    const uint8_t dark = PlumeCurrentState().StdToPalette[2],
                  light = PlumeCurrentState().StdToPalette[3]; // red 0x66, 0x99
    struct Case {
        uint32_t colour;
        const char* what;
    } cases[] = {{0x000000, "grey 0"}, {0xFFFFFF, "grey 255"}, {0x0000FF, "red"}, {0x000080, "(128, 0, 0)"}};
    for (const Case& c : cases) {
        PlumeSetColour(c.colour);
        for (int k = 0; k < 4; ++k)
            for (int x = 0; x < 4; ++x) {
                uint8_t expected = 0;
                switch (c.colour) {
                case 0x000000:
                    expected = 0;
                    break;
                case 0xFFFFFF:
                    expected = 255;
                    break;
                case 0x0000FF:
                    expected = 249;
                    break;
                default:
                    // 128 is 26 above 102 and a cube step is 51, so a threshold of 25 or more
                    // reaches the lighter red.
                    expected = ColourDitherThreshold[k][x] >= 25 ? light : dark;
                    break;
                }
                EXPECT_EQ(PatternByte(k, x), expected) << c.what << " cell " << x << "," << k;
            }
    }
    // A mid grey goes through the grey ramp, not the cube.
    PlumeSetColour(0x808080);
    // Comparing whole sets demands that both neighbouring greys appear and that nothing else does.
    std::set<uint8_t> used;
    for (int k = 0; k < 4; ++k)
        for (int x = 0; x < 4; ++x)
            used.insert(PatternByte(k, x));
    // (256 + D) / 17 is 15 or 16: greys 128 and 136.
    EXPECT_EQ(used, (std::set<uint8_t>{PlumeCurrentState().StdToPalette[216 + 15],
                                       PlumeCurrentState().StdToPalette[216 + 16]}));
}

TEST(Dither16, CeilingTakesTheLowerValueOnExactIntegers) {
    // 5 bits, cell (0, 0): 51 * 125 / 1020 + 3/4 = 7 exactly -> 6.
    EXPECT_EQ(Dither16[1][0][51], 6);
    // The other cells: 6.25 -> 6, 6.5 -> 6, 7.0 + 0 -> 6.
    EXPECT_EQ(Dither16[1][1][51], 6);
    EXPECT_EQ(Dither16[1][2][51], 6);
    EXPECT_EQ(Dither16[1][3][51], 6);
    for (int n = 0; n < 3; ++n)
        for (int cell = 0; cell < 4; ++cell) {
            // n selects 4, 5 or 6 bits, so the maximum is 15, 31 or 63. At 5 bits 255 gives 31.25,
            // and adding 3/4 makes exactly 32, which the rule above lowers to 31. Full and zero
            // channels therefore never dither.
            EXPECT_EQ(Dither16[n][cell][255], (1 << (n + 4)) - 1);
            EXPECT_EQ(Dither16[n][cell][0], 0);
        }
}

TEST(ColourPattern, SixteenBitLayouts) {
    struct Case {
        int format;
        // 555 leaves the top bit clear, so white is 0x7FFF and red starts one bit lower; 655 and
        // 664 give red six bits.
        uint16_t white, red;
    } cases[] = {{Format565, 0xFFFF, 0xF800},
                 {Format655, 0xFFFF, 0xFC00},
                 {Format555, 0x7FFF, 0x7C00},
                 {Format664, 0xFFFF, 0xFC00}};
    for (const Case& c : cases) {
        TestTarget t(4, 4, 16, c.format);
        PlumeSetColour(0xFFFFFF);
        // Each pattern word holds two 16-bit pixels, hence the factor 0x10001.
        for (uint32_t w : PlumeCurrentState().ditherPattern)
            EXPECT_EQ(w, c.white * 0x10001u) << c.format;
        PlumeSetColour(0x0000FF);
        for (uint32_t w : PlumeCurrentState().ditherPattern)
            EXPECT_EQ(w, c.red * 0x10001u) << c.format;
    }
    TestTarget t(4, 4, 16, Format555);
    PlumeSetColour(0x333333); // 51 in every channel
    const uint16_t cell00 = static_cast<uint16_t>(PlumeCurrentState().ditherPattern[0]);
    // Blue sits in the low five bits, and 6 is the Dither16[1][0][51] value checked above.
    EXPECT_EQ(cell00 & 0x1F, 6);
    // The 16-bit dither repeats every two rows, while the pattern stores four.
    EXPECT_EQ(PlumeCurrentState().ditherPattern[0], PlumeCurrentState().ditherPattern[2]);
    EXPECT_EQ(PlumeCurrentState().ditherPattern[1], PlumeCurrentState().ditherPattern[3]);
}

TEST(ColourPattern, ThirtyTwoBitByteOrderKeepsTheFourthByte) {
    TestTarget t(4, 4, 32);
    PlumeSetColour(0x40112233);
    uint8_t bytes[4];
    // Copying the bytes checks memory order: blue 0x11, green 0x22, red 0x33, then the top byte
    // 0x40 unchanged.
    std::memcpy(bytes, &PlumeCurrentState().ditherPattern[0], 4);
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x40}));
}

TEST(ColourPattern, OneAndFourBit) {
    TestTarget mono(32, 4, 1);
    PlumeSetColour(0xFFFFFF);
    for (uint32_t w : PlumeCurrentState().ditherPattern)
        EXPECT_EQ(w, 0xFFFFFFFFu);
    PlumeSetColour(0);
    for (uint32_t w : PlumeCurrentState().ditherPattern)
        EXPECT_EQ(w, 0u);
    PlumeSetColour(0x808080); // level 8 of 16: half the cells lit
    int lit = 0;
    for (uint32_t w : PlumeCurrentState().ditherPattern)
        lit += __builtin_popcount(w);
    // Four words of 32 pixels make 128, and half of them are lit; which ones is left open.
    EXPECT_EQ(lit, 64);

    TestTarget vga(8, 4, 4);
    for (int i = 0; i < 16; ++i) {
        const PALETTEENTRY& e = VgaColours[i];
        // Repacks the entry with red lowest, the order PlumeSetColour takes.
        PlumeSetColour(e.peRed | e.peGreen << 8 | e.peBlue << 16);
        // A word holds eight 4-bit pixels, so a solid colour repeats its index in every digit: 9
        // gives 0x99999999.
        for (uint32_t w : PlumeCurrentState().ditherPattern)
            EXPECT_EQ(w, i * 0x11111111u) << i; // a display colour is solid
    }
}

} // namespace
