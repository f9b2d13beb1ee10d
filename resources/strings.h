// The string table. Ids are those the program has always used; texts are
// shown exactly as they stand.
#pragma once

#include <cstdint>

enum : uint32_t {
    IDS_APPNAME = 1,
    IDS_ABOUT = 101,
    IDS_BITMAPS_FAILED = 102,
    IDS_BITMAP_CORRUPT = 103,
    IDS_TITLE_FORMAT = 104,
    IDS_BITMAP_FILTER = 105,
    IDS_VIDEO_FILTER = 106,
    IDS_SPEED_REPORT = 107,
    IDS_DEPTH_256 = 108,
    IDS_DEPTH_HIGH = 109,
    IDS_DEPTH_TRUE = 110,
    IDS_DEPTH_16 = 111,
    IDS_RLE_UNSUPPORTED = 112,
    IDS_WILL_TEST_SPEED = 113,
    IDS_NO_PASSWORD = 114,
    IDS_NOT_INSTALLED = 115,
    IDS_NO_MEMORY = 116,
    IDS_NO_DIBTODEV = 117,
};

// The text of a string id, or nullptr for an unknown id.
const char* LoadStringResource(uint32_t id);
