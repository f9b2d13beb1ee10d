// Every command line the screen-saver machinery can send, and the modes.
#include "app/commandline.h"

#include <gtest/gtest.h>

using S = CommandSwitch;
using M = ModeAction;

// Each row pins one rule of the grammar. One leading "/" or "-" may stand before the switch, which
// is then exactly one letter in either case, so "//s", "/save" and "/s1" are Unknown. Runs of
// blanks and colons separate tokens, and a third token is ignored, as in "-p:123 junk". A second
// token sets hasSecond, but only Preview reads it as a number: "/p 12ab" gives 12, "/p abc" gives
// 0, and "/c:456" leaves the handle at 0.
TEST(CommandLine, Grammar) {
    struct Case {
        const char* line;
        S command;
        bool hasSecond;
        uint64_t handle;
    } cases[] = {
        {"", S::None, false, 0},
        {"   ", S::None, false, 0},
        {" : :: ", S::None, false, 0},
        {"/s", S::Saver, false, 0},
        {"/S", S::Saver, false, 0},
        {"-s", S::Saver, false, 0},
        {"-S", S::Saver, false, 0},
        {"s", S::Saver, false, 0},
        {"  /s  ", S::Saver, false, 0},
        {"/save", S::Unknown, false, 0},
        {"/s1", S::Unknown, false, 0},
        {"sp", S::Unknown, false, 0},
        {"//s", S::Unknown, false, 0},
        {"-/s", S::Unknown, false, 0},
        {"/", S::Unknown, false, 0},
        {"/x", S::Unknown, false, 0},
        {"/p", S::Preview, false, 0},
        {"/p 123", S::Preview, true, 123},
        {"/p:123", S::Preview, true, 123},
        {"/P::123", S::Preview, true, 123},
        {"-p:123 junk", S::Preview, true, 123},
        {"/p 12ab", S::Preview, true, 12},
        {"/p abc", S::Preview, true, 0},
        {"/p +7", S::Preview, true, 7},
        {"/p\t42", S::Unknown, false, 0}, // a tab separates nothing: one token "/p\t42"
        {"/p123", S::Unknown, false, 0},
        {"/c", S::Configure, false, 0},
        {"/c:456", S::Configure, true, 0},
        {"C 456", S::Configure, true, 0},
        {"/a", S::Password, false, 0},
        {"-A:9", S::Password, true, 0},
    };
    // The failing line is printed in quotes because several rows differ only in their blanks.
    for (const Case& c : cases) {
        CommandLine r = ParseCommandLine(c.line);
        EXPECT_EQ(r.command, c.command) << '"' << c.line << '"';
        EXPECT_EQ(r.hasSecond, c.hasSecond) << '"' << c.line << '"';
        EXPECT_EQ(r.handle, c.handle) << '"' << c.line << '"';
    }
    // A number too long for 64 bits stops at the largest signed value instead of wrapping round to
    // some other window's handle.
    EXPECT_EQ(ParseCommandLine("/p 99999999999999999999999").handle, uint64_t(INT64_MAX));
    // Only blanks and colons separate; the handle's own white space is skipped.
    EXPECT_EQ(ParseCommandLine("/p \t5").handle, 5u);
    EXPECT_EQ(ParseCommandLine("/p \t 5").handle, 0u); // the second token is the tab alone
}

// The second column matters only for an empty line, /s and /c: without help they all end in
// ShowNotInstalled. Previews, the password switch and unknown switches choose the same mode either
// way. A "/p" that brings no handle fails silently.
TEST(CommandLine, ModeTable) {
    struct Case {
        const char* line;
        bool help;
        M action;
    } cases[] = {
        {"", true, M::ConfigureNoOwner},
        {"", false, M::ShowNotInstalled},
        {"/s", true, M::RunSaver},
        {"/s", false, M::ShowNotInstalled},
        {"/c:123", true, M::ConfigureForeground},
        {"/c", false, M::ShowNotInstalled},
        {"/p 123", false, M::Preview},
        {"/p:123", true, M::Preview},
        {"/p", true, M::FailSilently},
        {"/p", false, M::FailSilently},
        {"/a", true, M::ShowPassword},
        {"/a", false, M::ShowPassword},
        {"/save", true, M::FailSilently},
        {"/s1", false, M::FailSilently},
        {"/x", true, M::FailSilently},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseMode(ParseCommandLine(c.line), c.help), c.action) << c.line << " help=" << c.help;
}

// The second argument of ParseArguments plays the part of $XSCREENSAVER_WINDOW, null when it is
// unset. The cases fix the order of precedence: a window or switch named in the arguments wins
// over the variable, and the variable wins over the plain root window.
TEST(CommandLine, XScreensaverOptions) {
    CommandLine root = ParseArguments({"-root"}, nullptr);
    EXPECT_EQ(root.command, S::Preview);
    EXPECT_TRUE(root.rootWindow);
    // No window number was given, yet this is a Preview where a bare "/p" would fail: rootWindow
    // makes the difference.
    EXPECT_EQ(ChooseMode(root, false), M::Preview);

    CommandLine vroot = ParseArguments({"-root"}, "0x1a00007");
    // With the variable set, -root means the window it names, so the root flag goes off and the
    // handle carries the hexadecimal value, 27262983 here.
    EXPECT_FALSE(vroot.rootWindow);
    EXPECT_EQ(vroot.handle, 0x1a00007u);

    // Ids are read in hexadecimal after "0x", with capital digits allowed (0x2C is 44), and in
    // decimal otherwise, as 77 on the next line.
    EXPECT_EQ(ParseArguments({"-window-id", "0x2C"}, nullptr).handle, 0x2Cu);
    EXPECT_EQ(ParseArguments({"-window-id", "77"}, "0x5").handle, 77u);
    CommandLine bad = ParseArguments({"-window-id", "0xZZ"}, nullptr);
    // Help is passed as true so that a missing help file cannot be what stops this one; the
    // unreadable id alone leads to the silent failure.
    EXPECT_EQ(ChooseMode(bad, true), M::FailSilently);

    // Windows-style switches split over several arguments read as one line.
    CommandLine p = ParseArguments({"/p", "123"}, "0x5");
    EXPECT_EQ(p.handle, 123u);
    EXPECT_FALSE(p.rootWindow);
    EXPECT_EQ(ParseArguments({}, nullptr).command, S::None);
    // The variable alone: a hack started without options.
    CommandLine env = ParseArguments({}, "0x400001");
    EXPECT_EQ(env.command, S::Preview);
    EXPECT_EQ(env.handle, 0x400001u);
    // A variable that holds no number counts as unset, so the result is the same as for no
    // arguments at all.
    EXPECT_EQ(ParseArguments({}, "garbage").command, S::None);
    EXPECT_EQ(ParseArguments({"/c"}, "0x400001").command, S::Configure);
}

// The variable is set on purpose: its number must not reach the handle, which stays 0, and
// rootWindow alone has to carry the Preview through ChooseMode.
TEST(CommandLine, WallpaperIsTheRootWindowWhateverXscreensaverSays) {
    for (const char* spelling : {"--wallpaper", "-wallpaper"}) {
        CommandLine w = ParseArguments({spelling}, "0x400001");
        EXPECT_EQ(w.command, S::Preview) << spelling;
        EXPECT_TRUE(w.wallpaper && w.rootWindow) << spelling;
        EXPECT_EQ(w.handle, 0u) << spelling;
        EXPECT_EQ(ChooseMode(w, false), M::Preview) << spelling;
        EXPECT_TRUE(TakesHackOptions(w)) << spelling;
        // Not an X window of anyone's: Wayland is not ruled out.
        EXPECT_FALSE(NamesXWindow(w)) << spelling;
        EXPECT_EQ(UnknownOption({spelling}), nullptr) << spelling;
    }
}

// UnknownOption gives null when it understands every argument, otherwise the option it objects to.
// The value after -p or -window-id belongs to that option even when it begins with a dash, so "-5"
// and "-x" are not reported. Names must match in full: "-window" is unknown although "-window-id"
// is not.
TEST(CommandLine, UnknownOptionsAreFoundWhateverTheirPlace) {
    const struct {
        std::vector<std::string> args; // what the hack options left
        const char* unknown;           // the option named, or null
    } cases[] = {
        {{"/s"}, nullptr},
        {{"-S"}, nullptr},
        {{"s"}, nullptr},
        {{"/p", "123"}, nullptr},
        {{"-p", "-5"}, nullptr}, // a handle, read as atol reads it
        {{"/c:123"}, nullptr},
        {{"-c:123"}, nullptr},
        {{"/save"}, nullptr}, // a Windows switch: starts nothing, says nothing
        {{"-root"}, nullptr},
        {{"--root"}, nullptr},
        {{"--window-id", "0x2c"}, nullptr},
        {{"-window-id", "-x"}, nullptr}, // its id, unreadable: fails silently
        {{"/s", "-cube", "4"}, "-cube"},
        {{"/s", "-Cubes", "3"}, "-Cubes"},
        {{"-root", "-bogus"}, "-bogus"},
        {{"-bogus", "/s"}, "-bogus"},
        {{"--", "/s"}, "--"},
        {{"-window", "/s"}, "-window"},
    };
    for (const auto& c : cases) {
        const std::string* unknown = UnknownOption(c.args);
        if (c.unknown) {
            // This has to be an ASSERT, since the next line dereferences the pointer.
            ASSERT_NE(unknown, nullptr) << c.args.front();
            EXPECT_EQ(*unknown, c.unknown);
        } else {
            // The streamed part is evaluated only when the check fails, so a null pointer is not
            // dereferenced on a pass.
            EXPECT_EQ(unknown, nullptr) << c.args.front() << ": " << *unknown;
        }
    }
}

// The answer depends on the parsed result and not on the variable alone: "/s" with the variable
// set names no window, while no arguments with the same variable do. Handle 0 names none either,
// but -root does without any number.
TEST(CommandLine, OnlyPreviewsIntoAGivenWindowNameAnXWindow) {
    const struct {
        std::vector<std::string> args;
        const char* environment;
        bool names;
    } cases[] = {
        {{"/p", "123"}, nullptr, true}, {{"-root"}, nullptr, true},
        {{"-root"}, "0x1a00007", true}, {{"-window-id", "77"}, nullptr, true},
        {{}, "0x400001", true},         {{"/p", "0"}, nullptr, false},
        {{"/p"}, nullptr, false},       {{"/s"}, "0x400001", false},
        {{"/c:123"}, nullptr, false},   {{}, nullptr, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(NamesXWindow(ParseArguments(c.args, c.environment)), c.names)
            << line << "$XSCREENSAVER_WINDOW=" << (c.environment ? c.environment : "");
    }
}

TEST(CommandLine, HelpFileIsExecutablePathWithHlp) {
    // The suffix is added to the whole path; the next case shows that a dot in a directory name is
    // not taken for the start of an extension.
    EXPECT_EQ(HelpFilePath("/opt/pavo/pavocube"), "/opt/pavo/pavocube.HLP");
    EXPECT_EQ(HelpFilePath("/opt/pavo.d/pavocube"), "/opt/pavo.d/pavocube.HLP");
    // A directory counts as existing too.
    EXPECT_TRUE(FileExists("/"));
    EXPECT_FALSE(FileExists("/no/such/pavocube.HLP"));
}
