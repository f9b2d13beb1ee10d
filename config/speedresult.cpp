// The speed table and the speed report.
#include "config/speedresult.h"

#include "config/resourceformat.h"
#include "resources/strings.h"

#include <cmath>
#include <iterator>

double FramesPerSecond(uint32_t frames, int32_t milliseconds) {
    if (milliseconds == 0) return std::nan("");
    return static_cast<double>(frames) / (static_cast<double>(milliseconds) * 0.001);
}

int32_t RoundRate(double fps) {
    const double r = std::trunc(fps + 0.5);
    // A rate beyond what an int holds only arises from a garbage message;
    // converting it would be undefined, so it is held at the bounds.
    if (std::isnan(r)) return 0;
    if (r < -2147483648.0) return INT32_MIN;
    if (r > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}

double FullScreenRate(double fps, int32_t screenWidth, int32_t screenHeight) {
    // 307200 = 640 x 480, the most the benchmark window draws.
    const int64_t area = static_cast<int64_t>(screenWidth) * screenHeight;
    return fps * 307200.0 / static_cast<double>(area);
}

namespace {

struct SpeedRow {
    double above; // chosen when the rate exceeds this, strictly
    SpeedOptions options;
};

// Not monotonic in every column (above 25 gives 4 boxes, above 20 gives 6);
// the rows were tuned by hand and stand as they are.
constexpr SpeedRow kSpeedTable[] = {
    {80, {3, 18, 2.0}}, {60, {3, 12, 2.0}}, {40, {3, 8, 1.75}}, {30, {2, 6, 2.0}}, {25, {2, 4, 2.0}},
    {20, {2, 6, 1.75}}, {16, {2, 4, 1.5}},  {14, {2, 4, 1.25}}, {12, {1, 4, 1.5}}, {8, {1, 4, 1.25}},
};
constexpr SpeedOptions kSlowest = {1, 4, 1.0};

} // namespace

SpeedOptions ChooseSpeedOptions(double rate) {
    for (const SpeedRow& row : kSpeedTable)
        if (rate > row.above) return row.options; // NaN compares false throughout
    return kSlowest;
}

std::string DepthName(int32_t screenDepth) {
    uint32_t id = 0;
    switch (screenDepth) {
    case 4:
        id = IDS_DEPTH_16;
        break;
    case 8:
        id = IDS_DEPTH_256;
        break;
    case 15:
    case 16:
        id = IDS_DEPTH_HIGH;
        break;
    case 24:
    case 32:
        id = IDS_DEPTH_TRUE;
        break;
    default:
        return {};
    }
    return LoadStringResource(id);
}

std::string FormatSpeedReport(int32_t screenDepth, int32_t roundedRate) {
    const std::string name = DepthName(screenDepth);
    return FormatResource(IDS_SPEED_REPORT, screenDepth, name.c_str(), roundedRate);
}
