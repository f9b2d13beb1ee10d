// The path walk: takes points and verbs in user space and hands the
// EdgePool the device-space edges of the path, with its bounding box.
#pragma once

#include "render/plume.h"

#include <cstdint>

struct PathBounds {
    int32_t minX, minY, maxX, maxY; // device 18.14, over both ends of every edge kept
    bool any;                       // an end point was seen
};

// Rows are pixel rows, or sub-rows (five per pixel row) when antialias is
// set. Returns 0, or -1 with codes 6, 12, 14 or 16 posted; the pool keeps
// whatever it had allocated for the caller to release.
struct PlumeState;
int BuildPathEdges(PlumeState& st, const PlumePoint* points, const uint8_t* verbs, int32_t count,
                   bool antialias, PathBounds& bounds);

// Deepest curve subdivision: int32 coordinates reach the flatness threshold
// within about ten halvings, so this bound is never the limit for sane input.
inline constexpr int MaxCurveDepth = 16;
