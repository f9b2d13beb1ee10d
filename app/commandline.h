// The command-line grammar and the mode table: pure functions, so every
// command line the saver machinery can send is a table test.
#pragma once

#include "base/helpfile.h" // HelpFilePath, FileExists: which modes may start

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class CommandSwitch {
    None,      // no token at all
    Saver,     // "s"
    Preview,   // "p"
    Configure, // "c"
    Password,  // "a"
    Unknown,   // any other first token
};

struct CommandLine {
    CommandSwitch command = CommandSwitch::None;
    bool hasSecond = false;  // a second token was given
    uint64_t handle = 0;     // "p": the second token as a decimal window handle
    bool rootWindow = false; // xscreensaver's -root: preview into the root window
    bool wallpaper = false;  // --wallpaper: the desktop's background (the root window on X)
};

// Tokens are separated by any run of blanks and colons; only the first two
// are read. "/" or "-" may lead the switch, which matches without regard to
// case but only as a whole ("save" and "s1" match nothing).
CommandLine ParseCommandLine(std::string_view line);

// The arguments as the process got them (without the program name). The
// Windows-style switches are joined into one line for ParseCommandLine;
// xscreensaver's own conventions select the preview into a given window:
// -root (the root window, or $XSCREENSAVER_WINDOW when set), -window-id ID
// (decimal or 0x hex), and $XSCREENSAVER_WINDOW alone when no switch is
// given. xscreensaverWindow is that variable's value or null.
CommandLine ParseArguments(const std::vector<std::string>& args, const char* xscreensaverWindow);

enum class ModeAction {
    ConfigureNoOwner,    // no switch: the dialog without owner
    ConfigureForeground, // "c": the dialog owned by the foreground window
    RunSaver,            // "s": single-instance guard, then the full-screen saver
    Preview,             // "p" with a handle
    ShowPassword,        // "a": message 114, then fail
    ShowNotInstalled,    // help file missing for none, "s", "c": message 115, then fail
    FailSilently,        // "p" without handle, unknown switch
};

ModeAction ChooseMode(const CommandLine& commandLine, bool helpFilePresent);

// The hack options (settings/hackoptions.h) change what a saver or preview
// shows; the dialog and the password box have no use for them (the dialog
// would save them). True for the command lines they may go with.
bool TakesHackOptions(const CommandLine& commandLine);

// The first argument (after the hack options were taken out) that is an
// option this program does not know, or null. Options are what starts with
// "-" beyond the one-letter switches ("-s", "-p:123"), which keep the
// Windows rule of starting nothing when unknown; -root and -window-id ID
// (with one dash or two) are known, and so is the window handle after /p.
const std::string* UnknownOption(const std::vector<std::string>& args);

// What pavocube --help and --version print.
std::string ProgramUsage();
std::string ProgramVersion();

// Whether the command line names an X window to draw in (a preview with a
// handle, xscreensaver's switches); "/p 0" asks for a top-level window.
bool NamesXWindow(const CommandLine& commandLine);
