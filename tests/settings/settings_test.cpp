// The settings record: defaults, loading, saving and the edit texts.
#include "settings/screencaps.h"
#include "settings/settings.h"
#include "tests/settings/profiletestutil.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

// Checks how CubeSettings travels between the profile, the program and the dialog's edit texts.
// LoadSettings and SaveSettings go through the file that TempProfile sets up, while
// ParseSettingsText and FormatSettingsText convert strings without touching it. Ranges depend on
// the way in: a stored cube number of 40 loads as 40, whereas dialog text is clamped to 16. The
// screen provider and the numeric locale are shared by the whole process, so the tests that change
// them set them back.
TEST(LoadSettings, NoProfileGivesDefaults) {
    TempProfile p;
    CubeSettings s;
    // Old values go in first, because loading must overwrite the record and not merely fill gaps.
    s.imageName[2] = "stale";
    s.cubeNumber = 9;
    LoadSettings(s);
    EXPECT_EQ(s.cubeNumber, 0);
    EXPECT_EQ(s.cubeSize, 1.25);
    EXPECT_EQ(s.cubeSpeed, 1.0);
    EXPECT_EQ(s.boxNumber, 6);
    EXPECT_EQ(s.boxSize, 0.3);
    EXPECT_EQ(s.boxSpeed, 1.0);
    EXPECT_EQ(s.boxSpacing, 0.5);
    EXPECT_EQ(s.transparency, 0);
    EXPECT_EQ(s.fixedFace, 0);
    EXPECT_EQ(s.noDeepOptions, 1);
    // Empty image names are not failures; only a name that cannot be loaded counts.
    EXPECT_EQ(s.failedImages, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.imageName[i], "");
        EXPECT_EQ(s.faceImage[i], nullptr);
    }
}

TEST(LoadSettings, ReadsStoredValuesAsStored) {
    TempProfile p;
    // Reals are read up to the first character that does not fit, so "-2.5e1x" gives -25.
    // Unreadable text gives 0.0 and not the default: Size=abc does not fall back to 1.25, which
    // stands in only for a missing key.
    p.Write("[Cube]\nNumber=40\nSize=abc\nSpeed=-2.5e1x\nFixedFace=1\nImage3=/no/such.bmp\n"
            "[Box]\nNumber=-3\nSize=  .75\nSpacing=1e999\n[General]\nWin31UseDeep=2\nTransparency=1\n");
    CubeSettings s;
    LoadSettings(s);
    EXPECT_EQ(s.cubeNumber, 40); // ranges apply to the dialog's texts only
    EXPECT_EQ(s.cubeSize, 0.0);
    EXPECT_EQ(s.cubeSpeed, -25.0);
    EXPECT_EQ(s.boxNumber, -3);
    EXPECT_EQ(s.boxSize, 0.75);
    EXPECT_EQ(s.boxSpacing, 0.0); // no finite number reads as unreadable text
    EXPECT_EQ(s.fixedFace, 1);
    EXPECT_EQ(s.noDeepOptions, 0);
    EXPECT_EQ(s.transparency, 1);
    // Image3 is stored at index 2. The name is kept although its file is missing, and the miss
    // shows up as one failed image.
    EXPECT_EQ(s.imageName[2], "/no/such.bmp");
    EXPECT_EQ(s.faceImage[2], nullptr);
    EXPECT_EQ(s.failedImages, 1);
}

// The photo keys: crop by default only with a folder, the picture time and
// caption mode kept to what the dialog offers, the mirror switch read only.
TEST(LoadSettings, PhotoKeysDefaultsAndBounds) {
    // A stored Fit=0 beats the default that comes with a folder. PictureTime goes to the nearest
    // bound, 1 to 3 and 100000 to 600, and unreadable text gives the default 10. Captions is not
    // clamped that way: 7 gives 0, not 2.
    struct Case {
        const char* profile;
        int fit, pictureTime, captions, same;
    } cases[] = {
        {"", 0, 10, 0, 0},
        {"[Cube]\nFolder=/photos\n", 1, 10, 0, 0},
        {"[Cube]\nFolder=/photos\nFit=0\n", 0, 10, 0, 0},
        {"[Cube]\nPictureTime=1\nCaptions=2\n[General]\nSameOnAllMonitors=1\n", 0, 3, 2, 1},
        {"[Cube]\nPictureTime=100000\nCaptions=7\n", 0, 600, 0, 0},
        {"[Cube]\nPictureTime=abc\nCaptions=-1\n", 0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        TempProfile p;
        p.Write(c.profile);
        CubeSettings s;
        LoadSettings(s);
        EXPECT_EQ(s.fit, c.fit) << c.profile;
        EXPECT_EQ(s.pictureTime, c.pictureTime) << c.profile;
        EXPECT_EQ(s.captions, c.captions) << c.profile;
        EXPECT_EQ(s.sameOnAllMonitors, c.same) << c.profile;
    }
}

TEST(LoadSettings, ScreenDepthComesFromTheScreen) {
    TempProfile p;
    SetScreenCapsProvider([] { return ScreenCaps{8, 0}; });
    CubeSettings s;
    LoadSettings(s);
    // Passing nullptr removes the fake screen, so later tests do not see a depth of 8.
    SetScreenCapsProvider(nullptr);
    EXPECT_EQ(s.screenDepth, 8);
}

TEST(SaveSettings, WritesEveryKeyAndRoundTrips) {
    TempProfile p;
    // Holds keys and a comment that a save must leave alone, plus Image1 and 584912, which it
    // writes again.
    p.Write("[General]\nWin31UseDeep=1\nReportSpeed=1\n584912=1\n; keep\n[Cube]\nFixedFace=1\nImage1=old\n");
    CubeSettings s;
    LoadSettings(s);
    s.imageName[0] = "/pics/a.bmp";
    s.imageName[5] = "/pics/f.avi";
    s.cubeNumber = 3;
    s.cubeSize = 1.25;
    s.cubeSpeed = -0.5;
    s.boxNumber = 12;
    s.boxSize = 0.3;
    s.boxSpeed = 2;
    s.boxSpacing = 0.125;
    s.transparency = 1;
    s.fixedFace = 0;     // never written back
    s.noDeepOptions = 1; // derived from Win31UseDeep, never written back
    EXPECT_EQ(s.allowVideo, 1);
    EXPECT_EQ(s.smooth, 1); // the defaults
    EXPECT_EQ(s.fit, 0);
    s.folder = "/home/me/Pictures";
    s.smooth = 0;
    s.fit = 1;
    s.pictureTime = 45;
    s.captions = kCaptionsDate;
    ASSERT_TRUE(SaveSettings(s));
    // New keys follow the last key of their section, so Transparency and Smooth come before the ";
    // keep" line, and the missing [Box] goes to the end. Empty image names are written as empty
    // values, and reals have six decimals.
    EXPECT_EQ(p.Read(),
              "[General]\nWin31UseDeep=1\nReportSpeed=1\n584912=1\nTransparency=1\nSmooth=0\n; keep\n"
              "[Cube]\nFixedFace=1\nImage1=/pics/a.bmp\nImage2=\nImage3=\nImage4=\nImage5=\n"
              "Image6=/pics/f.avi\nNumber=3\nSize=1.250000\nSpeed=-0.500000\n"
              "Folder=/home/me/Pictures\nFit=1\nPictureTime=45\nCaptions=2\n"
              "[Box]\nNumber=12\nSize=0.300000\nSpeed=2.000000\nSpacing=0.125000\n");
    CubeSettings back;
    LoadSettings(back);
    EXPECT_EQ(back.cubeSize, 1.25);
    EXPECT_EQ(back.boxSpacing, 0.125);
    // The record said 0 here and 1 for noDeepOptions when it was saved. Both come back from the
    // untouched FixedFace=1 and Win31UseDeep=1, which shows that the save did not carry them.
    EXPECT_EQ(back.fixedFace, 1);
    EXPECT_EQ(back.noDeepOptions, 0);
    EXPECT_EQ(back.imageName[5], "/pics/f.avi");
    EXPECT_EQ(back.folder, "/home/me/Pictures");
    EXPECT_EQ(back.smooth, 0);
    EXPECT_EQ(back.fit, 1);
    EXPECT_EQ(back.pictureTime, 45);
    EXPECT_EQ(back.captions, kCaptionsDate);
    EXPECT_EQ(back.allowVideo, 1);
    s.allowVideo = 0;
    ASSERT_TRUE(SaveSettings(s));
    // The leading line break in the search text makes sure that the key starts its line.
    EXPECT_NE(p.Read().find("\n584912=0\n"), std::string::npos);
}

TEST(SaveSettings, FailureIsReportedAndChangesNothing) {
    TempProfile p;
    p.Write("[Cube]\nNumber=1\n");
    CubeSettings s;
    s.cubeNumber = 2;
    s.imageName[1] = "bad\nname";
    // One bad name refuses the entire save: the new cube number 2 is valid but must not reach the
    // file either.
    EXPECT_FALSE(SaveSettings(s));
    EXPECT_EQ(p.Read(), "[Cube]\nNumber=1\n");

    s.imageName[1].clear();
    // The record is valid now, so the failure comes from the path alone. No folder can be made
    // below a plain file, not even by root.
    SetProfilePath(p.path + "/not-a-folder/pavocube.INI");
    EXPECT_FALSE(SaveSettings(s));
}

TEST(SettingsText, ParseClampsToRanges) {
    // A 1 with 400 zeros, written without an exponent and still beyond the largest double, which
    // is about 1.8e308.
    const std::string huge = "1" + std::string(400, '0');
    // The texts run cube number, size, speed, then box number, size, speed, spacing, but the
    // expected values list both integers first. Unreadable text counts as 0 and is then clamped,
    // so "abc" as cube size gives 0.5. That includes "inf", which gives the box size minimum 0.1,
    // while 1e999 is a number too large and gives the maximum 6.0.
    struct Case {
        SettingsText text;
        int32_t cubeNumber, boxNumber;
        double cubeSize, cubeSpeed, boxSize, boxSpeed, boxSpacing;
    } cases[] = {
        {{"17", "abc", "10", "300", "0.05", "-10", "-1"}, 16, 256, 0.5, 10, 0.1, -10, 0},
        {{"0", "6.5", "-11", "-3", "7", "10.5", "5000"}, 1, 0, 6.0, -10, 6.0, 10, 1000},
        {{"", "", "", "", "", "", ""}, 1, 0, 0.5, 0, 0.1, 0, 0},
        {{" 4x", " 1.5e0", "+2.", "256", "6", ".5", "1000"}, 4, 256, 1.5, 2, 6, 0.5, 1000},
        {{"1", "0.5", "nan", "12", "inf", "0x10", "1e5"}, 1, 12, 0.5, 0, 0.1, 0, 1000},
        // Beyond a double: the maximum of the range (or the minimum), underflow 0.
        {{"1", "1e999", "-1e999", "7", huge, "1e-999", "12e308"}, 1, 7, 6.0, -10, 6.0, 0, 1000},
        {{"2", "1e-400", "+1E+999", "8", "-1.5e309", "-.1e999", "0e999"}, 2, 8, 0.5, 10, 0.1, -10, 0},
    };
    for (const Case& c : cases) {
        CubeSettings s;
        ParseSettingsText(c.text, s);
        SCOPED_TRACE(c.text.cubeNumber + "|" + c.text.cubeSize);
        EXPECT_EQ(s.cubeNumber, c.cubeNumber);
        EXPECT_EQ(s.cubeSize, c.cubeSize);
        EXPECT_EQ(s.cubeSpeed, c.cubeSpeed);
        EXPECT_EQ(s.boxNumber, c.boxNumber);
        EXPECT_EQ(s.boxSize, c.boxSize);
        EXPECT_EQ(s.boxSpeed, c.boxSpeed);
        EXPECT_EQ(s.boxSpacing, c.boxSpacing);
    }
}

TEST(SettingsText, FormatUsesPercentUAndG) {
    CubeSettings s;
    s.cubeNumber = 6;
    s.cubeSize = 1.25;
    s.cubeSpeed = -0.1;
    s.boxNumber = 256;
    s.boxSize = 0.3;
    // Far outside the dialog's range on purpose of the check: formatting does not clamp. Six
    // significant digits remain, so 1234567 becomes 1.23457e+06.
    s.boxSpeed = 1234567;
    s.boxSpacing = 0.00001;
    SettingsText t = FormatSettingsText(s);
    EXPECT_EQ(t.cubeNumber, "6");
    EXPECT_EQ(t.cubeSize, "1.25");
    EXPECT_EQ(t.cubeSpeed, "-0.1");
    EXPECT_EQ(t.boxNumber, "256");
    EXPECT_EQ(t.boxSize, "0.3");
    EXPECT_EQ(t.boxSpeed, "1.23457e+06");
    EXPECT_EQ(t.boxSpacing, "1e-05");
}

TEST(SettingsText, NumbersIgnoreTheDesktopLocale) {
    // The desktop toolkit sets the user's locale; a German one must not
    // turn 1.25 into "1,250000" in the profile or misread "1.5".
    std::string made;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Most machines here carry no German locale; make one of our own.
        char dir[] = "/tmp/pavo-locale-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        made = dir;
        std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        // LOCPATH tells the C library where to look for locales, so it must be set before
        // setlocale is tried again.
        if (std::system(cmd.c_str()) == 0) setenv("LOCPATH", dir, 1);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale can be had here";
    }
    // Proves that the comma is really in force, since the checks below would pass in the C locale
    // anyway.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    EXPECT_EQ(FormatFixed(1.25), "1.250000");
    EXPECT_EQ(FormatGeneral(1.25), "1.25");
    EXPECT_EQ(ParseSettingsReal("1.5"), 1.5);
    // Later tests in this process must find the plain locale again.
    std::setlocale(LC_NUMERIC, "C");
    if (!made.empty()) std::filesystem::remove_all(made);
}
