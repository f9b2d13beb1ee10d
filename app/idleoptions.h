// The idle daemon's command line: pavocube --idle [--after SECONDS]
// [--lock-after SECONDS] [--lock-command CMD], --enable-idle, --disable-idle.
#pragma once

#include "settings/idlesettings.h"

#include <optional>
#include <string>
#include <vector>

enum class IdleRequest {
    None,    // no idle switch: one of the saver's own modes
    Run,     // --idle: the daemon
    Enable,  // --enable-idle: the autostart entry written
    Disable, // --disable-idle: ...removed
};

struct IdleOptions {
    IdleRequest request = IdleRequest::None;
    // This run's stand-ins for the profile's "Idle" keys.
    std::optional<int32_t> after, lockAfter;
    std::optional<std::string> lockCommand;

    // The profile's settings with this run's values over them.
    IdleSettings Apply(IdleSettings settings) const;
};

// The command line's idle switches. False with a one-line reason for a
// missing or unreadable value, an option without --idle, or anything else
// beside them. A run may wait less than the dialog allows (--after 3 to try
// it out): the command line takes 1 to 86400 seconds.
bool ParseIdleOptions(const std::vector<std::string>& args, IdleOptions& options, std::string& error);

inline constexpr SettingRange kIdleAfterOptionRange{1, 86400};

// The lines of the usage text.
std::string IdleOptionsUsage();
