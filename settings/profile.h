// The user's profile: an INI file (pavocube.INI in $XDG_CONFIG_HOME, default
// ~/.config) read and written with the Windows private-profile rules: section
// and key names match without regard to case, values are trimmed, integers
// read like GetPrivateProfileInt, a missing file or key gives the default.
// A write keeps every other line of the file byte for byte and replaces the
// file atomically; it reports failure instead of passing it off as saved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the profile lives. The application sets it once at start-up (from
// the executable's name and $XDG_CONFIG_HOME); tests point it at a temporary
// file. Until it is set, DefaultProfilePath() is used.
void SetProfilePath(std::string path);
const std::string& ProfilePath();
std::string DefaultProfilePath(std::string_view executableName = "pavocube");

int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue = {});
bool WriteProfileInt(std::string_view section, std::string_view key, int value);
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

// Values that stand in for the file's for this run only (the hack options of
// the command line): reads find them first, writes never see them, so the
// file keeps what the user saved. Replaces any set before; empty clears.
struct ProfileOverride {
    std::string section, key, value;
};
void SetProfileOverrides(std::vector<ProfileOverride> overrides);
