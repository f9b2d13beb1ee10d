// The scene's two pieces of program-wide state.
#include "scene/frameclock.h"
#include "scene/scenerandom.h"

uint32_t FrameClock = 0;
uint32_t SceneRandomState = 1;
