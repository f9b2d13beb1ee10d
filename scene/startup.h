// The start of everything below the desktop, one routine for the program
// and the headless renderer: the profile, the built-in logo and its check,
// video support as the profile switches it, the render tables.
#pragma once

#include <string>

enum class StartupResult {
    Ready,
    LogoDamaged, // the built-in logo was altered: the program ends without a word
    NoMemory,    // no room for the render tables
};

StartupResult StartPlainLayers(const std::string& profilePath);
