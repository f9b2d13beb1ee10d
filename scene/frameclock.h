// FrameClock: the program-wide millisecond tick count. The application
// refreshes it at start-up and on every idle pass; the scene reads it for the
// picture cubes' logo timers. Differences are taken in unsigned 32-bit
// arithmetic, so wrap-around is harmless.
#pragma once

#include <cstdint>

extern uint32_t FrameClock;
