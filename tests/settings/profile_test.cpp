// The profile's Windows rules and its byte-for-byte, atomic writes.
#include "settings/profile.h"
#include "settings/profiletext.h"
#include "tests/settings/profiletestutil.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

// Drives the profile functions against real files and compares whole files byte for byte after a
// write. A typical test creates a TempProfile, which points the shared profile path at a fresh
// folder, puts raw text there, and then reads or edits it through the profile functions. Tests
// that need another place call SetProfilePath themselves after that, and p.Read() still shows the
// original file. For refused writes the return value and the untouched bytes are both checked,
// since either alone could hide a damaged profile.
TEST(ProfileRead, MissingFileAndKeysGiveDefaults) {
    TempProfile p;
    EXPECT_EQ(GetProfileInt("Cube", "Number", 7), 7);
    EXPECT_EQ(GetProfileString("Cube", "Image1", "dflt"), "dflt");
    p.Write("[Cube]\nSize=2\n");
    EXPECT_EQ(GetProfileInt("Cube", "Number", 6), 6);
    EXPECT_EQ(GetProfileInt("Box", "Size", 3), 3);
}

TEST(ProfileRead, NamesIgnoreCaseValuesAreTrimmed) {
    TempProfile p;
    // Mixes both kinds of line break with blanks around the section name, keys and values. The
    // blank inside "/a b/c.bmp" must survive the trimming.
    p.Write("; comment=1\r\n  [ cUBe ]  \r\nnUMBER  =  \t12 \r\nImage1 =  /a b/c.bmp  \r\n[Box]\nNumber=3\n");
    EXPECT_EQ(GetProfileInt("CUBE", "number", 0), 12);
    EXPECT_EQ(GetProfileString("cube", "IMAGE1"), "/a b/c.bmp");
    EXPECT_EQ(GetProfileInt("box", "NUMBER", 0), 3);
    // The first line contains an equals sign but is a comment, so asking for it by name finds no
    // key.
    EXPECT_EQ(GetProfileString("Cube", "; comment"), "");
}

TEST(ProfileRead, FirstSectionAndFirstKeyWin) {
    TempProfile p;
    p.Write("[Cube]\nNumber=1\nNumber=2\n[Cube]\nNumber=3\nSize=9\n");
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 1);
    // Size stands only in the second [Cube]. The search ends with the first section of that name
    // instead of joining the two, so the default comes back.
    EXPECT_EQ(GetProfileString("Cube", "Size", "none"), "none");
}

// Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0. Text
// without a digit directly after the optional sign gives the default, here -99, and numbers too
// large for an int stop at its limits.
TEST(ProfileRead, IntegersReadLikeGetPrivateProfileInt) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"12abc", 12},
        {"  8 ", 8},
        {"abc", -99},
        {"", -99},
        {"-", -99},
        {"- 3", -99},
        {"0x10", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProfileInt(c.text, -99), c.expected) << c.text;
}

TEST(ProfileWrite, KeepsEveryOtherByte) {
    TempProfile p;
    const std::string before = "; my settings\r\n[Other]\r\nfoo = bar ; not a comment\r\n\r\n[Cube]\r\n"
                               "  size = 3.0\r\nUnknown=keep me\r\n\r\n[Box]\r\nNumber=4";
    p.Write(before);
    ASSERT_TRUE(WriteProfileString("CUBE", "Size", "1.250000"));
    std::string expected = before;
    // The four characters are the blank and "3.0": the value is replaced from right after the
    // equals sign, while the indentation and the key's own spelling stay, giving "  size
    // =1.250000".
    expected.replace(expected.find(" 3.0"), 4, "1.250000");
    EXPECT_EQ(p.Read(), expected);

    // A new key goes after the section's last line, in the file's line breaks.
    ASSERT_TRUE(WriteProfileInt("Cube", "Number", 5));
    // 17 is the length of "Unknown=keep me" with its two line break bytes. The empty line before
    // [Box] therefore stays behind the new key.
    expected.insert(expected.find("Unknown=keep me\r\n") + 17, "Number=5\r\n");
    EXPECT_EQ(p.Read(), expected);

    // A key of the last section, which has no final line break.
    ASSERT_TRUE(WriteProfileInt("Box", "Speed", 2));
    // The old last line had no line break, so one must come first, or the new key would be glued
    // to "Number=4".
    expected += "\r\nSpeed=2\r\n";
    EXPECT_EQ(p.Read(), expected);

    // A section that does not exist yet is added at the end of the file, header first.
    ASSERT_TRUE(WriteProfileString("General", "Transparency", "1"));
    expected += "[General]\r\nTransparency=1\r\n";
    EXPECT_EQ(p.Read(), expected);
}

TEST(ProfileWrite, CreatesFileAndFolder) {
    TempProfile p;
    SetProfilePath(p.dir + "/new/deeper/pavocube.INI");
    ASSERT_TRUE(WriteProfileInt("Cube", "Number", 3));
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 3);
    std::ifstream in(p.dir + "/new/deeper/pavocube.INI");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // With no earlier text to take a style from, the line breaks are plain \n.
    EXPECT_EQ(all, "[Cube]\nNumber=3\n");
}

// A line break in a value would start lines of its own, here a whole [General] section. An equals
// sign in a key or a closing bracket in a section name would end that name early when read back.
TEST(ProfileWrite, RefusesTextThatWouldBreakLines) {
    TempProfile p;
    p.Write("[Cube]\nImage1=a\n");
    EXPECT_FALSE(WriteProfileString("Cube", "Image1", "x\n[General]\nTransparency=1"));
    EXPECT_FALSE(WriteProfileString("Cube", "Im=age", "x"));
    EXPECT_FALSE(WriteProfileString("Cu]be", "Image1", "x"));
    EXPECT_FALSE(WriteProfileString("", "Image1", "x"));
    EXPECT_EQ(p.Read(), "[Cube]\nImage1=a\n");
}

TEST(ProfileWrite, UnwritableProfileIsReportedAndKept) {
    if (geteuid() == 0) {
        // root writes anywhere; a path through a plain file fails for anyone.
        TempProfile p;
        p.Write("[Cube]\nNumber=1\n");
        SetProfilePath(p.path + "/inside.INI");
        EXPECT_FALSE(WriteProfileInt("Cube", "Number", 2));
        // p.Read() uses the path stored in p, not the one set above, so it looks at the plain file
        // that stood in the way.
        EXPECT_EQ(p.Read(), "[Cube]\nNumber=1\n");
        return;
    }
    TempProfile p;
    p.Write("[Cube]\nNumber=1\n");
    // Only the folder loses its write permission, the file's own mode is unchanged. The write must
    // fail because a save makes its new file beside the old one. The destructor of TempProfile
    // gives the permission back.
    chmod(p.dir.c_str(), 0500);
    EXPECT_FALSE(WriteProfileInt("Cube", "Number", 2));
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 1);
}

TEST(ProfileWrite, UnreadableProfileIsNotReplaced) {
    TempProfile p;
    std::filesystem::create_directory(p.path); // exists, but cannot be read as a file
    // A profile that cannot be read must not be taken for a missing one, or a save would put a
    // file holding a single key in its place.
    EXPECT_FALSE(WriteProfileInt("Cube", "Number", 2));
    EXPECT_TRUE(std::filesystem::is_directory(p.path));
}

TEST(ProfileWrite, LeavesNoTemporaryAndKeepsMode) {
    TempProfile p;
    p.Write("[Cube]\n");
    chmod(p.path.c_str(), 0600);
    ASSERT_TRUE(WriteProfileInt("Cube", "Number", 2));
    struct stat st;
    ASSERT_EQ(stat(p.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int files = 0;
    // Counts the folder's entries, and the cast to void only keeps the unused variable quiet. One
    // entry means that just the profile is left.
    for (auto& e : std::filesystem::directory_iterator(p.dir))
        files += (void(e), 1);
    EXPECT_EQ(files, 1);
}

TEST(ProfileWrite, ThroughSymlinkReplacesTarget) {
    TempProfile p;
    std::string real = p.dir + "/real.INI";
    std::ofstream(real) << "[Box]\nNumber=1\n";
    std::filesystem::create_symlink(real, p.path);
    ASSERT_TRUE(WriteProfileInt("Box", "Number", 9));
    // A rename onto the link's own path would turn the link into a plain file and leave real.INI
    // with the old number.
    EXPECT_TRUE(std::filesystem::is_symlink(p.path));
    EXPECT_EQ(GetProfileInt("Box", "Number", 0), 9);
}

TEST(ProfilePath, NamedAfterExecutableInConfigHome) {
    setenv("XDG_CONFIG_HOME", "/cfg/home", 1);
    EXPECT_EQ(DefaultProfilePath("/usr/bin/pavocube"), "/cfg/home/pavocube.INI");
    // A relative XDG_CONFIG_HOME counts as unset, so the path falls back to .config below HOME.
    // Above, only the last part of the program's path gave the file its name.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(DefaultProfilePath("pavocube"), "/home/u/.config/pavocube.INI");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultProfilePath("pavocube"), "/home/u/.config/pavocube.INI");
}

TEST(ProfileRead, OnePairOfMatchingQuotesIsStripped) {
    struct Case {
        const char* stored;
        const char* value;
    } cases[] = {
        {"\"/x/a.bmp\"", "/x/a.bmp"},
        {"  '/x/b c.bmp'  ", "/x/b c.bmp"},
        {"\"\"", ""},
        {"\"\"a\"\"", "\"a\""}, // only the outer pair
        {"\"a'", "\"a'"},       // not a matching pair
        {"\"", "\""},
        {"a\"b\"", "a\"b\""},
    };
    TempProfile p;
    for (const Case& c : cases) {
        p.Write(std::string("[Cube]\nImage1=") + c.stored + "\nNumber=\"7\"\n");
        EXPECT_EQ(GetProfileString("Cube", "Image1"), c.value) << c.stored;
    }
    // Integers pass through the same stripping, otherwise the leading quote would make this the
    // default 0.
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 7);
    // What is written reads back, quotes and all.
    for (const char* value : {"\"/x/a.bmp\"", "'b'", "\"", "\"\""}) {
        // Reading takes off one matching pair, so a value that is itself quoted survives only if
        // the stored text has another pair around it.
        ASSERT_TRUE(WriteProfileString("Cube", "Image2", value));
        EXPECT_EQ(GetProfileString("Cube", "Image2"), value);
    }
}

TEST(ProfileRead, Utf8ByteOrderMarkIsSkippedAndKept) {
    TempProfile p;
    // Unless the mark is skipped, the first line does not begin with a bracket and the section is
    // not found.
    p.Write("\xEF\xBB\xBF[Cube]\r\nNumber=3\r\n");
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 3);
    ASSERT_TRUE(WriteProfileInt("Cube", "Number", 4));
    EXPECT_EQ(p.Read(), "\xEF\xBB\xBF[Cube]\r\nNumber=4\r\n");
}

// Files that are no profile the program could have written read as
// defaults, without waiting or filling memory, and a save keeps them.
TEST(ProfileRead, OnlyRegularFilesOfSensibleSize) {
    TempProfile p;
    const std::string fifo = p.dir + "/fifo.INI";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = p.dir + "/huge.INI";
    p.Write("[Cube]\nNumber=3\n");
    std::filesystem::copy_file(p.path, huge);
    std::filesystem::resize_file(huge, MaxProfileBytes + 1); // sparse: the key is still at its start
    // Reading /dev/zero does not end, opening a fifo that has no writer waits, and the third file
    // is one byte over the limit.
    for (const std::string& path : {std::string("/dev/zero"), fifo, huge}) {
        SCOPED_TRACE(path);
        SetProfilePath(path);
        EXPECT_EQ(GetProfileInt("Cube", "Number", 5), 5);
        // Starts as true so that the check below proves the call has set it.
        bool readable = true;
        EXPECT_FALSE(ReadProfileFile(path, &readable));
        EXPECT_FALSE(readable);
        if (path != "/dev/zero") {
            EXPECT_FALSE(WriteProfileInt("Cube", "Number", 2));
        }
    }
    // Still a fifo and still the full size: neither was replaced by a small regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(std::filesystem::file_size(huge), uintmax_t(MaxProfileBytes + 1));
}

TEST(ProfileWrite, WriteProtectedProfileIsRefusedAndKept) {
    TempProfile p;
    p.Write("[Cube]\nNumber=1\n");
    // Renaming a new file over this one needs write permission on the folder only, so the save has
    // to look at the file's own mode to refuse.
    chmod(p.path.c_str(), 0444);
    EXPECT_FALSE(WriteProfileInt("Cube", "Number", 2)); // root too: the file says it must not change
    EXPECT_EQ(p.Read(), "[Cube]\nNumber=1\n");
    struct stat st;
    ASSERT_EQ(stat(p.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(ProfileWrite, RemovesTemporariesOfKilledSavesOnly) {
    TempProfile p;
    p.Write("[Cube]\n");
    auto touch = [&](const std::string& name) {
        std::ofstream(p.dir + "/" + name) << "half a profile";
        return p.dir + "/" + name;
    };
    // Has the form of a save's temporary, the profile's name, six characters and .tmp, and nobody
    // holds a lock on it.
    const std::string stale = touch("pavocube.INI.a1B2c3.tmp");
    const std::string busy = touch("pavocube.INI.zzzzzz.tmp"); // a save still writing it
    // Near misses that must stay: another ending, five characters instead of six, and another
    // profile's name.
    const std::string kept[] = {touch("pavocube.INI.backup"), touch("pavocube.INI.a1B2c.tmp"),
                                touch("other.INI.a1B2c3.tmp")};
    // The lock belongs to this open of the file, so the save's own open conflicts with it even
    // within one process. It must be held until the write is done, because it is what marks the
    // file as in use.
    int busyFd = open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(flock(busyFd, LOCK_EX), 0);
    ASSERT_TRUE(WriteProfileInt("Cube", "Number", 2));
    close(busyFd);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(busy));
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 2);
}

TEST(ProfileWrite, NoProfileInAFolderOthersMayWrite) {
    TempProfile p;
    const std::string shared = p.dir + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // Set in a second step because the mode given to mkdir is cut down by the umask.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0); // as /tmp is
    std::ofstream(shared + "/pavocube.INI") << "[Cube]\nNumber=9\n";
    SetProfilePath(shared + "/pavocube.INI");
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 0); // somebody else's settings are not taken
    EXPECT_FALSE(WriteProfileInt("Cube", "Number", 2));
    SetProfilePath(shared + "/deeper/pavocube.INI"); // a folder of our own inside it is fine
    EXPECT_TRUE(WriteProfileInt("Cube", "Number", 2));
    EXPECT_EQ(GetProfileInt("Cube", "Number", 0), 2);
}
