// The millisecond tick count behind FrameClock: a monotonic clock cut to 32
// bits, so it wraps after about 49.7 days like the count it stands for.
#pragma once

#include <cstdint>

uint32_t TickCount();
