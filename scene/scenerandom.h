// SceneRandom: the one random source of the scene, the classic linear
// congruential generator. It starts at 1 and is never re-seeded, so every run
// builds the same scene.
#pragma once

#include <cstdint>

extern uint32_t SceneRandomState; // 1 at program start; tests may restore it

// 0..32767; the first result of a run is 41.
inline int SceneRandom() {
    SceneRandomState = SceneRandomState * 214013u + 2531011u;
    return static_cast<int>((SceneRandomState >> 16) & 0x7FFF);
}
