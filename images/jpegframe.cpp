// The JPEG marker walk: SOI, tables and application data skipped by their
// lengths, the frame header (SOFn) read, then the first scan header (SOS).
#include "images/jpegframe.h"

#include <unistd.h>

#include <algorithm>

namespace {

bool ReadAt(int fd, int64_t at, uint8_t* out, size_t bytes) {
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, out, bytes, off_t(at));
        if (got <= 0) return false;
        out += got, at += got, bytes -= size_t(got);
    }
    return true;
}

bool IsFrameHeader(uint8_t code) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// A component's blocks, as the decoder's buffers round them: its share of
// the picture in 8 x 8 blocks, rounded up to whole groups of its sampling.
int64_t Blocks(int64_t size, int sampling, int maxSampling) {
    const int64_t blocks = (size * sampling + 8 * maxSampling - 1) / (8 * maxSampling);
    return (blocks + sampling - 1) / sampling * sampling;
}

} // namespace

bool ReadJpegFrame(int fd, JpegFrame& frame) {
    frame = {};
    uint8_t b[4];
    if (!ReadAt(fd, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    int64_t at = 2;
    uint8_t h[6], v[6];
    bool haveFrame = false;
    // A file has a few dozen markers before its first scan; a bound keeps a
    // file of nothing but fill bytes or empty segments from taking long.
    for (int markers = 0; markers < 4096; ++markers) {
        if (!ReadAt(fd, at, b, 2) || b[0] != 0xFF) return false;
        uint8_t code = b[1];
        ++at;
        while (code == 0xFF) { // fill bytes before a marker
            if (!ReadAt(fd, ++at, &code, 1)) return false;
        }
        ++at;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue; // no length
        if (code == 0xD8 || code == 0xD9) return false;               // SOI again, or EOI before a scan
        if (!ReadAt(fd, at, b, 2)) return false;
        const int length = b[0] << 8 | b[1];
        if (length < 2) return false;
        if (IsFrameHeader(code)) {
            uint8_t f[6];
            if (haveFrame || length < 8 || !ReadAt(fd, at + 2, f, 6)) return false;
            frame.height = f[1] << 8 | f[2];
            frame.width = f[3] << 8 | f[4];
            frame.components = f[5];
            if (frame.components < 1 || frame.components > 4 || length < 8 + 3 * frame.components)
                return false;
            frame.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
            int hMax = 1, vMax = 1;
            for (int c = 0; c < frame.components; ++c) {
                uint8_t component[3];
                if (!ReadAt(fd, at + 8 + 3 * c, component, 3)) return false;
                h[c] = component[1] >> 4, v[c] = component[1] & 15;
                if (h[c] < 1 || h[c] > 4 || v[c] < 1 || v[c] > 4) return false;
                hMax = std::max<int>(hMax, h[c]), vMax = std::max<int>(vMax, v[c]);
            }
            for (int c = 0; c < frame.components; ++c)
                frame.coefficientBytes +=
                    Blocks(frame.width, h[c], hMax) * Blocks(frame.height, v[c], vMax) * 128;
            haveFrame = true;
        } else if (code == 0xDA) {
            uint8_t count;
            if (!haveFrame || !ReadAt(fd, at + 2, &count, 1)) return false;
            frame.wholeImage = frame.progressive || count < frame.components;
            if (!frame.wholeImage) frame.coefficientBytes = 0;
            return true;
        }
        at += length;
    }
    return false;
}
