// The xscreensaver-style options of the saver and preview modes (-cubes 4,
// -no-transparency, ...): each stands in for one profile key for the run, in
// the range the dialog keeps that setting to, and is never written back.
// One row of kHackOptions per option; the parser, the usage text and the
// profile overrides all come from the table.
#pragma once

#include "settings/profile.h"
#include "settings/settings.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class HackOptionKind {
    Count,  // an integer, clamped to range
    Real,   // a real, clamped to range, stored as "%f" text like the dialog's
    Switch, // -name gives 1, -no-name gives 0
    Text,   // any text (a folder, say)
    Flag,   // no profile key: sets a flag of the run
};

struct HackOptions;

struct HackOption {
    const char* name; // without the leading "-" (or "--")
    HackOptionKind kind;
    const char* section; // the profile key the option stands in for (not for a Flag)
    const char* key;
    SettingRange range;  // Count and Real
    const char* value;   // the value's name in the usage text ("N", "X"); null for switches and flags
    const char* summary; // one line for the usage text
    bool HackOptions::*flag = nullptr; // Flag: the flag it sets
    const char* manual = nullptr;      // more for the manual page: plain sentences, or null
};

// What the options of one command line ask for.
struct HackOptions {
    std::vector<ProfileOverride> overrides; // one per key, the last option given for it
    bool fps = false;                       // -fps: the frame rate over the picture and at exit
    std::vector<std::string> rest;          // every other argument, in order

    bool Any() const { return !overrides.empty() || fps; }
};

std::span<const HackOption> HackOptionTable();

// Takes the table's options out of args (each written -name or --name);
// false with a one-line reason for a missing or unreadable value. Numbers
// outside their range are clamped, not refused. An argument equal to one of
// callersOwn (a caller's own option of the same name, pavocube-render's
// --video FILE) is left in rest with everything else.
bool ParseHackOptions(const std::vector<std::string>& args, HackOptions& options, std::string& error,
                      std::span<const std::string_view> callersOwn = {});

// An argument as a one-line message shows it: as it is when it is printable
// and not empty, else in single quotes with C escapes ('4\n5', '').
std::string QuoteArgument(std::string_view text);

// A Count's or Real's range as the usage text and the manual give it, "1 to 16".
std::string HackOptionRangeText(const HackOption& option);

// The table as usage lines, "  -cubes N   picture cubes (1 to 16)".
std::string HackOptionsUsage();
