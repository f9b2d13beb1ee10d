// What a "PavoSpeed" result turns into: the frame rate, the report line and
// the options chosen for the machine. Plain arithmetic, no window.
#pragma once

#include <cstdint>
#include <string>

// The options the benchmark chooses by speed; all others it resets.
struct SpeedOptions {
    int32_t cubeNumber;
    int32_t boxNumber;
    double cubeSize;
};

// frames taken unsigned over milliseconds taken signed, as the message
// carries them. A zero time has no rate: the answer is then NaN.
double FramesPerSecond(uint32_t frames, int32_t milliseconds);
// fps + 0.5 truncated toward zero.
int32_t RoundRate(double fps);

// The rate measured on the benchmark's 640 x 480 area scaled to a screen of
// the given size: the rate to expect at full screen.
double FullScreenRate(double fps, int32_t screenWidth, int32_t screenHeight);
// The first row of the speed table whose bound the rate exceeds; a rate that
// is not a number takes the last row.
SpeedOptions ChooseSpeedOptions(double fullScreenRate);

// "16 colours", "256 colours", "High Colour", "True Colour", or "" for a
// depth the table has no name for.
std::string DepthName(int32_t screenDepth);
// String 107 filled with the depth, its name and the rounded rate.
std::string FormatSpeedReport(int32_t screenDepth, int32_t roundedRate);
