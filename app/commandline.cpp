// Command-line tokens, xscreensaver's options and the mode table.
#include "app/commandline.h"

#include "app/idleoptions.h"
#include "settings/hackoptions.h"

namespace {

// Tabs do not separate here, though ParseHandle skips them: "p:<tab>12" gives the tokens "p" and
// "<tab>12", and the handle is still 12.
bool IsSeparator(char c) {
    return c == ' ' || c == ':';
}

// The tokens are views into the caller's line and end with it. A run of separators counts as one
// and a token is never empty: "/p: 123 x" with wanted 2 gives "/p" and "123", and the rest is not
// looked at.
std::vector<std::string_view> FirstTokens(std::string_view line, size_t wanted) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size() && tokens.size() < wanted) {
        while (i < line.size() && IsSeparator(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !IsSeparator(line[i]))
            ++i;
        // Trailing separators leave start at the end of the line, and without this test they would
        // add an empty token.
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// atol's reading of a window handle: leading white space, an optional sign,
// digits until the first other character. Saturates instead of overflowing;
// a negative value keeps the two's-complement bits a handle would get.
uint64_t ParseHandle(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t n = 0;
    constexpr uint64_t limit = uint64_t(INT64_MAX);
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + uint64_t(s[i] - '0');
        if (n > limit) n = limit;
    }
    // "-5" comes out as 2^64 - 5. The negation cannot overflow, since n is at most INT64_MAX here.
    return negative ? uint64_t(-int64_t(n)) : n;
}

// -window-id takes decimal or 0x hex, as xscreensaver writes it.
bool ParseWindowId(std::string_view s, uint64_t& id) {
    int base = 10;
    // A bare "0x" is too short for this branch and is read as decimal, where the 'x' then fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t n = 0;
    for (char c : s) {
        // 99 lies above both bases, so the test below refuses a stray character just as it refuses
        // a hex letter in a decimal number.
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
        // Tested before the multiplication: n is then at most 2^60 - 1, and 16 times that plus 15
        // is exactly UINT64_MAX, so neither base can wrap.
        if (d >= base || n > (UINT64_MAX >> 4)) return false;
        n = n * uint64_t(base) + uint64_t(d);
    }
    id = n;
    return true;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

CommandLine ParseCommandLine(std::string_view line) {
    CommandLine result;
    auto tokens = FirstTokens(line, 2);
    if (tokens.empty()) return result;
    std::string_view first = tokens[0];
    // One lead character goes, no more: "--p" becomes "-p", two characters long, and stays
    // Unknown. front() needs a non-empty token, which FirstTokens guarantees.
    if (first.front() == '/' || first.front() == '-') first.remove_prefix(1);
    result.command = CommandSwitch::Unknown;
    // A lone "/" is empty by now and also stays Unknown. That differs from None, which would open
    // the settings dialog.
    if (first.size() == 1) {
        switch (Lower(first[0])) {
        case 's':
            result.command = CommandSwitch::Saver;
            break;
        case 'p':
            result.command = CommandSwitch::Preview;
            break;
        case 'c':
            result.command = CommandSwitch::Configure;
            break;
        case 'a':
            result.command = CommandSwitch::Password;
            break;
        }
    }
    result.hasSecond = tokens.size() > 1;
    // An unreadable handle still counts as given: "/p abc" is a preview with handle 0, while "/p"
    // alone has no second token and ChooseMode lets it fail.
    if (result.command == CommandSwitch::Preview && result.hasSecond) result.handle = ParseHandle(tokens[1]);
    return result;
}

CommandLine ParseArguments(const std::vector<std::string>& args, const char* xscreensaverWindow) {
    // These options are looked for in every position before the one-letter switches are read, and
    // the first match decides: "/s -root" is a preview, not the saver.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-wallpaper" || a == "--wallpaper") {
            // The desktop's background: on X the root window itself, never
            // a window xscreensaver names.
            CommandLine c;
            c.command = CommandSwitch::Preview;
            c.hasSecond = true;
            c.rootWindow = true;
            c.wallpaper = true;
            return c;
        }
        if (a == "-root" || a == "--root") {
            CommandLine c;
            c.command = CommandSwitch::Preview;
            c.hasSecond = true;
            uint64_t id = 0;
            // An unset, empty or unreadable variable falls back to the root window, whereas an
            // unreadable -window-id below has no fallback.
            if (xscreensaverWindow && ParseWindowId(xscreensaverWindow, id)) {
                c.handle = id;
            } else {
                c.rootWindow = true;
            }
            return c;
        }
        if ((a == "-window-id" || a == "--window-id") && i + 1 < args.size()) {
            CommandLine c;
            c.command = CommandSwitch::Preview;
            uint64_t id = 0;
            c.hasSecond = ParseWindowId(args[i + 1], id);
            c.handle = id;
            return c; // an unreadable id is a preview without handle: fails silently
        }
    }
    // Joining makes "/p" "123", "/p:123" and "/p 123" the same line, however the caller split it.
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    CommandLine c = ParseCommandLine(line);
    // xscreensaver names the hack's window in the environment; a hack started
    // without options draws there. An explicit switch still wins.
    uint64_t id = 0;
    // None means that the arguments held no token at all. An unknown switch is not None, so it
    // still starts nothing even when the variable is set.
    if (c.command == CommandSwitch::None && xscreensaverWindow && ParseWindowId(xscreensaverWindow, id)) {
        c.command = CommandSwitch::Preview;
        c.hasSecond = true;
        c.handle = id;
    }
    return c;
}

// Only the dialog and the full-screen saver depend on the help file; a preview and the password
// message go ahead without it.
ModeAction ChooseMode(const CommandLine& c, bool helpFilePresent) {
    switch (c.command) {
    case CommandSwitch::None:
        return helpFilePresent ? ModeAction::ConfigureNoOwner : ModeAction::ShowNotInstalled;
    case CommandSwitch::Saver:
        return helpFilePresent ? ModeAction::RunSaver : ModeAction::ShowNotInstalled;
    case CommandSwitch::Configure:
        return helpFilePresent ? ModeAction::ConfigureForeground : ModeAction::ShowNotInstalled;
    case CommandSwitch::Preview:
        return c.hasSecond ? ModeAction::Preview : ModeAction::FailSilently;
    case CommandSwitch::Password:
        return ModeAction::ShowPassword;
    case CommandSwitch::Unknown:
        break;
    }
    return ModeAction::FailSilently;
}

const std::string* UnknownOption(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-root" || a == "--root" || a == "-wallpaper" || a == "--wallpaper") continue;
        if (a == "-window-id" || a == "--window-id") {
            ++i; // its id, read (or found unreadable) by ParseArguments
            continue;
        }
        // "/p", "-S", "c:123": a Windows switch, with its colon-joined second
        // token; the token after a lone p is its handle ("/p -5", atol's way).
        std::string_view word = std::string_view(a).substr(0, a.find_first_of(" :"));
        if (!word.empty() && (word[0] == '/' || word[0] == '-')) word.remove_prefix(1);
        // The '-' test keeps "--" from passing as a one-letter switch; it is reported as unknown
        // below.
        if (word.size() == 1 && word[0] != '-') {
            // Without this step the "-5" of "/p" "-5" would be looked at as an option of its own.
            // In "/p:5" the handle is in the same argument, so nothing is skipped.
            if (Lower(word[0]) == 'p' && a.find_first_of(" :") == std::string::npos) ++i;
            continue;
        }
        // Only a leading '-' makes an unknown option; "/foo" and plain words pass and are left to
        // ParseArguments. The pointer refers into args and is valid as long as that vector is
        // unchanged.
        if (a.size() > 1 && a[0] == '-') return &a;
    }
    return nullptr;
}

bool TakesHackOptions(const CommandLine& c) {
    return c.command == CommandSwitch::Saver || c.command == CommandSwitch::Preview;
}

std::string ProgramUsage() {
    // This text is kept by hand: a switch added to ParseArguments must be added here and to
    // UnknownOption too.
    return "usage: pavocube [/s | /p ID | /c | /a | -root | -window-id ID | --wallpaper] [hack options]\n"
           "       pavocube --idle [--after SECONDS] [--lock-after SECONDS] [--lock-command CMD]\n"
           "  (no switch)            the settings dialog\n"
           "  /s                     the full-screen saver\n"
           "  /p ID, -window-id ID   the animation inside X window ID\n"
           "  -root                  inside $XSCREENSAVER_WINDOW, else the root window\n"
           "  --wallpaper            the animation as the desktop's background, every monitor\n"
           "  /c                     the settings dialog, owned by the active window\n"
           "  /a                     password change (there is none)\n" +
           IdleOptionsUsage() + "hack options, for this run only (the profile is not written):\n" +
           HackOptionsUsage() + "See pavocube(6).\n";
}

std::string ProgramVersion() {
    return "Pavo Cube " PAVO_VERSION "\n";
}

bool NamesXWindow(const CommandLine& c) {
    // Wallpaper mode sets rootWindow as well, so it has to be excluded by its own flag.
    return c.command == CommandSwitch::Preview && !c.wallpaper && (c.rootWindow || c.handle != 0);
}
