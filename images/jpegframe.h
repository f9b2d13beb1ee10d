// What decoding a JPEG file will hold, read from its markers before any
// decoder sees it: a progressive file (or one whose first scan leaves out
// components) keeps the coefficients of the whole picture until its last
// scan, whatever size it is decoded at.
#pragma once

#include <cstdint>

struct JpegFrame {
    int32_t width = 0, height = 0, components = 0;
    bool progressive = false;
    // The decoder buffers every coefficient: progressive, or a first scan
    // with fewer components than the frame.
    bool wholeImage = false;
    // Bytes of those buffers (0 when the decoder keeps only a row of blocks).
    int64_t coefficientBytes = 0;
};

// The frame of the JPEG file on fd, read with pread (the file offset is left
// alone) up to the header of its first scan. False when the file is not a
// JPEG or its markers are broken before that.
bool ReadJpegFrame(int fd, JpegFrame& frame);
