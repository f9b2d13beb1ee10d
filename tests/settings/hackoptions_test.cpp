// The hack options: what each gives the profile, clamping, refusals, and
// that the overrides reach reads but never the file.
#include "settings/hackoptions.h"
#include "settings/settings.h"
#include "tests/settings/profiletestutil.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs command lines through ParseHackOptions and checks the override list, the leftover arguments
// and the error text that come back. The table gives one option per row with the section, key and
// value it must yield, and later tests cover repeated keys, refusals, quoting and the usage text.
// The test that hands its overrides to SetProfileOverrides changes state shared by the whole
// process, so it clears them again at its end.
struct Given {
    std::vector<std::string> args;
    const char* section;
    const char* key;
    const char* value;
};

// Names each case by its command line in ctest's list.
void PrintTo(const Given& g, std::ostream* os) {
    // Comparing addresses finds the first argument, so a blank goes only between arguments:
    // {"-cubes", "4"} prints as "-cubes" "4". An empty list skips the loop, so front() is not
    // reached.
    for (const std::string& arg : g.args)
        *os << (&arg == &g.args.front() ? "" : " ") << '"' << arg << '"';
}

class HackOptionValue : public testing::TestWithParam<Given> {};

TEST_P(HackOptionValue, StandsInForItsKey) {
    const Given& g = GetParam();
    HackOptions o;
    std::string error;
    ASSERT_TRUE(ParseHackOptions(g.args, o, error)) << error;
    // Asserted rather than expected, because the lines below index overrides[0].
    ASSERT_EQ(o.overrides.size(), 1u);
    EXPECT_EQ(o.overrides[0].section, g.section);
    EXPECT_EQ(o.overrides[0].key, g.key);
    EXPECT_EQ(o.overrides[0].value, g.value);
    // A value left over here would mean the option had not taken its own argument.
    EXPECT_TRUE(o.rest.empty());
}

// Numbers are clamped first and then written as profile text, reals with six decimals: -2.5e1 is
// -25, which becomes -10 and then "-10.000000". An integer too long for any machine type still
// counts as large and gives the maximum, 16. Folder texts pass through untouched, blanks and the
// empty string included.
INSTANTIATE_TEST_SUITE_P(
    Table, HackOptionValue,
    testing::Values(Given{{"-cubes", "4"}, "Cube", "Number", "4"},
                    Given{{"-cubes", "17"}, "Cube", "Number", "16"}, // the dialog's range
                    Given{{"-cubes", "0"}, "Cube", "Number", "1"},
                    Given{{"-cubes", "-3"}, "Cube", "Number", "1"},
                    Given{{"-cubes", "+99999999999999999999999"}, "Cube", "Number", "16"},
                    Given{{"-cube-size", "1.25"}, "Cube", "Size", "1.250000"},
                    Given{{"-cube-speed", "10"}, "Cube", "Speed", "10.000000"},
                    Given{{"-cube-speed", "-2.5e1"}, "Cube", "Speed", "-10.000000"},
                    Given{{"-boxes", "300"}, "Box", "Number", "256"},
                    Given{{"-box-size", "0.05"}, "Box", "Size", "0.100000"},
                    Given{{"-box-speed", ".5"}, "Box", "Speed", "0.500000"},
                    Given{{"-box-spacing", "-1"}, "Box", "Spacing", "0.000000"},
                    Given{{"-box-spacing", "5000"}, "Box", "Spacing", "1000.000000"},
                    Given{{"-transparency"}, "General", "Transparency", "1"},
                    Given{{"-no-transparency"}, "General", "Transparency", "0"},
                    Given{{"-video"}, "General", "584912", "1"},
                    Given{{"-no-video"}, "General", "584912", "0"},
                    Given{{"-folder", "/home/me/Pictures 2024"}, "Cube", "Folder", "/home/me/Pictures 2024"},
                    Given{{"-folder", ""}, "Cube", "Folder", ""},
                    Given{{"-no-smooth"}, "General", "Smooth", "0"}, Given{{"-fit"}, "Cube", "Fit", "1"},
                    // xscreensaver 6's spellings
                    Given{{"--cubes", "3"}, "Cube", "Number", "3"},
                    Given{{"--no-transparency"}, "General", "Transparency", "0"},
                    Given{{"--box-size", "2"}, "Box", "Size", "2.000000"}));

TEST(HackOptions, LastOneForAKeyWinsAndOtherArgumentsStay) {
    HackOptions o;
    std::string error;
    ASSERT_TRUE(ParseHackOptions({"-root", "-cubes", "2", "-transparency", "-fps", "-window-id", "0x2a",
                                  "-cubes", "3", "-no-transparency"},
                                 o, error));
    // Four options touch only two keys, so two entries remain: the cube number went from 2 to 3
    // and the transparency from 1 to 0. -fps sets a flag instead of adding an entry, and unknown
    // arguments keep their order in rest.
    ASSERT_EQ(o.overrides.size(), 2u);
    EXPECT_EQ(o.overrides[0].value, "3");
    EXPECT_EQ(o.overrides[1].value, "0");
    EXPECT_TRUE(o.fps);
    EXPECT_EQ(o.rest, (std::vector<std::string>{"-root", "-window-id", "0x2a"}));

    // A caller's own options of the same names stay its own.
    HackOptions none;
    constexpr std::string_view own[] = {"--video", "--fps"};
    // Only the exact spellings in own are left alone, together with the values after them. The
    // single-dash -fps is still taken, and -no-fps then undoes it, which is why Any() is false.
    // -cubesx shows that names match whole, not by prefix.
    ASSERT_TRUE(ParseHackOptions({"/s", "-fps", "-no-fps", "-cubesx", "4", "--video", "a.mp4", "--fps", "30"},
                                 none, error, own));
    EXPECT_FALSE(none.Any());
    EXPECT_EQ(none.rest, (std::vector<std::string>{"/s", "-cubesx", "4", "--video", "a.mp4", "--fps", "30"}));
}

TEST(HackOptions, UnreadableValuesAreRefusedInOneLine) {
    struct Bad {
        std::vector<std::string> args;
        const char* named; // the option the message names
    };
    // The command line is stricter than the file: "4x" is refused here, while ParseProfileInt
    // reads "12abc" as 12. A real beyond a double, 1e999, is refused rather than clamped, and a
    // good option earlier on the line does not save a bad one after it.
    const Bad bad[] = {
        {{"-cubes"}, "-cubes"},
        {{"-cubes", "abc"}, "-cubes"},
        {{"-cubes", "2.5"}, "-cubes"},
        {{"-cubes", ""}, "-cubes"},
        {{"-boxes", "4x"}, "-boxes"},
        {{"-cube-size", "1.5x"}, "-cube-size"},
        {{"-cube-size", "nan"}, "-cube-size"},
        {{"-box-speed", "inf"}, "-box-speed"},
        {{"-box-size", "1e999"}, "-box-size"},
        {{"-box-spacing", "0x10"}, "-box-spacing"},
        {{"-cube-speed", "-"}, "-cube-speed"},
        {{"-cubes", "2", "-box-size"}, "-box-size"},
        {{"-folder"}, "-folder"},
        {{"--cubes", "4\n5"}, "'4\\n5'"}, // quoted, so still one line
        {{"-box-size", "\x1b[2J"}, "'\\x1b[2J'"},
        {{"-cubes", ""}, "''"},
    };
    for (const Bad& b : bad) {
        HackOptions o;
        std::string error;
        EXPECT_FALSE(ParseHackOptions(b.args, o, error)) << b.named;
        EXPECT_NE(error.find(b.named), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A blank alone does not call for quotes, since such a path still reads as itself. An empty
// argument, a control character, a quote or a backslash in the last two cases comes out in single
// quotes with escapes, which keeps a message to one line.
TEST(HackOptions, ArgumentsAreQuotedOnlyWhenTheyWouldNotReadAsThemselves) {
    EXPECT_EQ(QuoteArgument("-cube"), "-cube");
    EXPECT_EQ(QuoteArgument("/home/me/my pictures"), "/home/me/my pictures");
    EXPECT_EQ(QuoteArgument(""), "''");
    EXPECT_EQ(QuoteArgument("a\tb'c\\\n"), "'a\\tb\\'c\\\\\\n'");
}

TEST(HackOptions, OverridesReachReadsButNeverTheFile) {
    TempProfile p;
    // The file has a cube number and a box size for the overrides to hide, but no Transparency
    // key, so that override must also work where nothing is stored.
    const std::string stored = "[Cube]\nNumber=2\n; mine\n[Box]\nSize=0.4\n";
    p.Write(stored);
    HackOptions o;
    std::string error;
    ASSERT_TRUE(ParseHackOptions({"-cubes", "5", "-box-size", "2", "-transparency"}, o, error));
    SetProfileOverrides(o.overrides);
    CubeSettings s;
    LoadSettings(s);
    EXPECT_EQ(s.cubeNumber, 5);
    EXPECT_EQ(s.boxSize, 2.0);
    EXPECT_EQ(s.transparency, 1);
    EXPECT_EQ(GetProfileInt("cube", "NUMBER", 0), 5); // names match as the file's do
    EXPECT_EQ(p.Read(), stored);

    // A write edits the file's own text, not the run's values.
    ASSERT_TRUE(WriteProfileString("Cube", "Image1", "a.bmp"));
    // Number is still 2 here although reads give 5 at this point. The new key lands after the
    // section's last key and ahead of the comment line.
    EXPECT_EQ(p.Read(), "[Cube]\nNumber=2\nImage1=a.bmp\n; mine\n[Box]\nSize=0.4\n");
    // Clearing the overrides uncovers the stored 2 again and keeps them from the tests that run
    // afterwards.
    SetProfileOverrides({});
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 2);
}

TEST(HackOptions, UsageListsEveryRow) {
    const std::string usage = HackOptionsUsage();
    // Walking the table itself means that a row added later must show up in the usage text too.
    // The fixed strings below check the three forms: a placeholder, a range and a switch with its
    // negative.
    for (const HackOption& row : HackOptionTable())
        EXPECT_NE(usage.find(row.name), std::string::npos) << row.name;
    EXPECT_NE(usage.find("-cubes N"), std::string::npos);
    EXPECT_NE(usage.find("(1 to 16)"), std::string::npos);
    EXPECT_NE(usage.find("-[no-]transparency"), std::string::npos);
}

} // namespace
