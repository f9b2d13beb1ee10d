// The idle switches and their values.
#include "app/idleoptions.h"

#include <charconv>

namespace {

// Parses the whole string or nothing: from_chars skips no blanks and takes no plus sign, and the
// end test refuses trailing text, so "+5", "10s" and an empty value all fail. out is written only
// on success.
bool ReadSeconds(const std::string& text, SettingRange range, int32_t& out) {
    long long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    // Compared as long long before the narrowing cast, so for --after 4294967297 is refused
    // instead of wrapping to 1.
    if (n < static_cast<long long>(range.low) || n > static_cast<long long>(range.high)) return false;
    out = static_cast<int32_t>(n);
    return true;
}

std::string RangeText(SettingRange r) {
    return std::to_string(static_cast<int>(r.low)) + " to " + std::to_string(static_cast<int>(r.high));
}

} // namespace

// s is this function's own copy. A value of 0 still replaces the profile's, because the test is
// whether the optional is set and not what number it holds.
IdleSettings IdleOptions::Apply(IdleSettings s) const {
    if (after) s.after = *after;
    if (lockAfter) s.lockAfter = *lockAfter;
    if (lockCommand) s.lockCommand = *lockCommand;
    return s;
}

// One pass collects the switches, and the rules on combining them wait until the loop ends, so
// "--after 3 --idle" works as well as "--idle --after 3". After a failure o may already hold what
// was read before the error.
bool ParseIdleOptions(const std::vector<std::string>& args, IdleOptions& o, std::string& error) {
    bool anyValue = false;
    std::vector<std::string> others;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        IdleRequest request = IdleRequest::None;
        if (a == "--idle") request = IdleRequest::Run;
        if (a == "--enable-idle") request = IdleRequest::Enable;
        if (a == "--disable-idle") request = IdleRequest::Disable;
        if (request != IdleRequest::None) {
            // Repeating the same switch is accepted; only two different ones clash.
            if (o.request != IdleRequest::None && o.request != request) {
                error = "--idle, --enable-idle and --disable-idle go alone";
                return false;
            }
            o.request = request;
            continue;
        }
        const bool isAfter = a == "--after", isLockAfter = a == "--lock-after",
                   isCommand = a == "--lock-command";
        if (!isAfter && !isLockAfter && !isCommand) {
            others.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = a + " wants a value";
            return false;
        }
        // The next argument is taken whatever it looks like, so "--after --idle" fails on "--idle"
        // as a number rather than seeing a switch there.
        const std::string& value = args[++i];
        anyValue = true;
        if (isCommand) {
            if (value.find_first_not_of(" \t") == std::string::npos) {
                error = "--lock-command wants a command";
                return false;
            }
            o.lockCommand = value;
            continue;
        }
        const SettingRange range = isAfter ? kIdleAfterOptionRange : kLockAfterRange;
        int32_t seconds = 0;
        if (!ReadSeconds(value, range, seconds)) {
            error = a + " wants whole seconds (" + RangeText(range) + "): " + value;
            return false;
        }
        (isAfter ? o.after : o.lockAfter) = seconds;
    }
    // With no idle switch the words in others are no error: main goes on to parse the same
    // arguments for the saver's other modes.
    if (o.request == IdleRequest::None) {
        if (anyValue) error = "--after, --lock-after and --lock-command go with --idle";
        return !anyValue;
    }
    if (anyValue && o.request != IdleRequest::Run) {
        error = "--after, --lock-after and --lock-command go with --idle";
        return false;
    }
    if (!others.empty()) {
        error = "--idle, --enable-idle and --disable-idle take no other switch: " + others.front();
        return false;
    }
    return true;
}

std::string IdleOptionsUsage() {
    return "  --idle                 stay in the session and start the saver when it is idle:\n"
           "    --after SECONDS        ...after this much idle time (profile \"Idle\" \"After\", 300)\n"
           "    --lock-after SECONDS   run the lock command when the saver has shown this long (0: never)\n"
           "    --lock-command CMD     the lock command (\"Idle\" \"LockCommand\", loginctl lock-session)\n"
           "  --enable-idle          start pavocube --idle with the desktop session (an autostart entry)\n"
           "  --disable-idle         ...and no longer\n";
}
