// The profile functions over the INI file (see profiletext.h for the rules).
#include "settings/profile.h"

#include "settings/profiletext.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Answers profile reads and writes from two pieces of shared state, the path and the list of
// overrides, each a function-local static. Reads go through ReadValue, which tries the overrides
// and then loads and parses the file afresh, so nothing is cached between calls. Writes ignore the
// overrides, edit the whole text in memory and replace the file.
std::string& CurrentPath() {
    static std::string path;
    return path;
}

std::vector<ProfileOverride>& Overrides() {
    static std::vector<ProfileOverride> overrides;
    return overrides;
}

// An override with an empty value still wins over the file, which is how an empty folder option
// turns the folder off for a run.
std::optional<std::string> ReadValue(std::string_view section, std::string_view key) {
    for (const ProfileOverride& o : Overrides())
        if (ProfileNamesMatch(o.section, section) && ProfileNamesMatch(o.key, key)) return o.value;
    auto text = ReadProfileFile(ProfilePath());
    if (!text) return std::nullopt;
    return ProfileText(std::move(*text)).Find(section, key);
}

} // namespace

void SetProfileOverrides(std::vector<ProfileOverride> overrides) {
    Overrides() = std::move(overrides);
}

void SetProfilePath(std::string path) {
    CurrentPath() = std::move(path);
}

// The default is worked out on first use and then kept, so later changes to the environment have
// no effect unless the path is set to empty again.
const std::string& ProfilePath() {
    std::string& path = CurrentPath();
    if (path.empty()) path = DefaultProfilePath();
    return path;
}

std::string DefaultProfilePath(std::string_view executableName) {
    std::string dir;
    // A relative or empty XDG_CONFIG_HOME is ignored, as the base directory specification asks.
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!home || !home[0]) {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
        }
        dir = std::string(home) + "/.config";
    }
    std::string name(executableName);
    if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    return dir + "/" + name + ".INI";
}

int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) {
    auto value = ReadValue(section, key);
    return value ? ParseProfileInt(*value, defaultValue) : defaultValue;
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue) {
    auto value = ReadValue(section, key);
    return value ? *value : std::string(defaultValue);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    bool readable = true;
    auto text = ReadProfileFile(ProfilePath(), &readable);
    if (!readable) return false; // replacing a profile we could not read would lose it
    // A missing file starts as empty text, so the first save creates the profile.
    ProfileText profile(text ? std::move(*text) : std::string());
    if (!profile.Set(section, key, value)) return false;
    return ReplaceProfileFile(ProfilePath(), profile.Text());
}

bool WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return WriteProfileString(section, key, std::to_string(value));
}
