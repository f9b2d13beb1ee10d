// The idle daemon's settings and its autostart entry.
#include "settings/idlesettings.h"

#include "settings/profile.h"
#include "settings/profiletext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads the idle daemon's settings from the profile and manages the desktop entry that starts the
// daemon at login. Writing, checking and removing the entry all take its place from
// AutostartEntryPath, which builds on the folder of DefaultProfilePath, so a path given to
// SetProfilePath does not move the entry. The entry is read back with the profile's own INI
// parser.
std::string ConfigFolder() {
    // The profile sits in the config folder; the autostart folder beside it.
    const std::string profile = DefaultProfilePath();
    return profile.substr(0, profile.rfind('/'));
}

// Desktop entries: an argument holding a reserved character goes in double
// quotes, in which '"', '`', '$' and '\' take a backslash; '%' is doubled
// everywhere (a field code otherwise). The entry's own string escapes then
// double every backslash.
std::string ExecArgument(const std::string& arg) {
    constexpr const char* reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    if (quote) out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    // A second pass over the finished argument, quotes and all: the path /a$b is first "/a\$b" and
    // then "/a\\$b" in the file. Readers undo the two layers in the opposite order.
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

IdleSettings LoadIdleSettings() {
    IdleSettings s;
    // Clamping follows the default: After=5 gives 10, while a value with no leading number gives
    // 300.
    s.after = kIdleAfterRange.Clamp(GetProfileInt("Idle", "After", s.after));
    s.lockAfter = kLockAfterRange.Clamp(GetProfileInt("Idle", "LockAfter", s.lockAfter));
    std::string command = GetProfileString("Idle", "LockCommand", s.lockCommand);
    // A command of only blanks, which can survive inside quotes in the file, keeps the default.
    if (command.find_first_not_of(" \t") != std::string::npos) s.lockCommand = command;
    return s;
}

std::string AutostartEntryPath() {
    return ConfigFolder() + "/autostart/pavocube-idle.desktop";
}

std::string AutostartEntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pavo Cube\n"
           "Comment=Start the Pavo Cube screen saver when the computer is idle\n"
           "Exec=" +
           ExecArgument(program) +
           " --idle\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntryEnabled() {
    auto text = ReadProfileFile(AutostartEntryPath());
    if (!text) return false;
    ProfileText entry(std::move(*text));
    auto hidden = entry.Find("Desktop Entry", "Hidden");
    // An entry without a Hidden key counts as enabled; only the exact lower-case "true" turns it
    // off.
    return !(hidden && *hidden == "true");
}

bool WriteAutostartEntry(const std::string& program, std::string& error) {
    const std::string path = AutostartEntryPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    // Parent first, as mkdir makes one level. The results are ignored because a folder that exists
    // also fails; a real problem shows up in ReplaceProfileFile.
    mkdir(ConfigFolder().c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    if (ReplaceProfileFile(path, AutostartEntryText(program))) return true;
    error = "the autostart entry could not be written: " + path;
    return false;
}

bool RemoveAutostartEntry(std::string& error) {
    const std::string path = AutostartEntryPath();
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = "the autostart entry could not be removed: " + path + " (" + std::strerror(errno) + ")";
    return false;
}
