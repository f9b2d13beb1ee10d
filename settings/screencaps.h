// What the plain layers need to know of the screen: its colour depth
// (planes x bits per pixel) and whether it can take a plain image transfer.
// The desktop layer installs the provider; the default answers a 32-bit
// screen that can, which is what the headless renderer and tests draw for.
#pragma once

#include <cstdint>

inline constexpr int32_t RC_DIBTODEV = 0x200;

struct ScreenCaps {
    int32_t depth = 32;
    int32_t rasterCaps = RC_DIBTODEV;
};

using ScreenCapsProvider = ScreenCaps (*)();
void SetScreenCapsProvider(ScreenCapsProvider provider); // null restores the default
ScreenCaps GetScreenCaps();
