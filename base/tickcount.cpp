/*
 * Adds seconds and nanoseconds as 64-bit milliseconds before truncating the sum.
 */
#include "base/tickcount.h"

#include <time.h>

uint32_t TickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}
