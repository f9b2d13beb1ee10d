// printf-style formatting of the string table's format strings ("%s v%.2f",
// the speed report) in the C locale, so "1.04" reads the same whatever
// locale the desktop set.
#pragma once

#include <cstdint>
#include <string>

std::string FormatResourceText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The string resource id as a format; an unknown id gives "".
template <typename... Args> std::string FormatResource(uint32_t id, Args... args);

// The dialog title and the About box's line: string 104 with string 1 and
// the version, "Pavo Cube v1.04".
std::string VersionTitle();
inline constexpr double kPavoVersion = 1.04;

#include "resources/strings.h"

template <typename... Args> std::string FormatResource(uint32_t id, Args... args) {
    const char* format = LoadStringResource(id);
    if (!format) return {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return FormatResourceText(format, args...);
#pragma GCC diagnostic pop
}
