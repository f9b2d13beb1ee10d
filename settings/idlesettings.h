// What the idle daemon (pavocube --idle) runs with: the "Idle" section of the
// profile, and the desktop's autostart entry that starts the daemon with the
// user's session.
#pragma once

#include "settings/settings.h"

#include <cstdint>
#include <string>

struct IdleSettings {
    int32_t after = 300;   // "Idle" "After": seconds of no input before the saver
    int32_t lockAfter = 0; // "Idle" "LockAfter": seconds of saver before the lock; 0 = never
    std::string lockCommand = "loginctl lock-session"; // "Idle" "LockCommand"
};

inline constexpr SettingRange kIdleAfterRange{10, 86400}, kLockAfterRange{0, 86400};

// The "Idle" keys of the profile (and the run's overrides), each kept to its
// range; an empty lock command gives the default.
IdleSettings LoadIdleSettings();

// The autostart entry: $XDG_CONFIG_HOME/autostart/pavocube-idle.desktop
// (~/.config when that is unset), which GNOME, KDE, Xfce, LXQt and Cinnamon
// run when the session starts.
std::string AutostartEntryPath();

// The entry's text, starting `program --idle`. The path is quoted as desktop
// entries want it wherever it holds a character their Exec key reserves.
std::string AutostartEntryText(const std::string& program);

// Whether the entry exists and would run (not Hidden, so the user did not
// turn it off in the desktop's own settings).
bool AutostartEntryEnabled();

// Writes the entry atomically (the folder made when missing) or removes it.
// False, with the reason, when that fails; removing a missing entry succeeds.
bool WriteAutostartEntry(const std::string& program, std::string& error);
bool RemoveAutostartEntry(std::string& error);
