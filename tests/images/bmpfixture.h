// Small bitmap files made in the test: a header written field by field (so
// tests can lie in any field), a colour table or masks, and pixel bytes.
#pragma once

#include "render/dibtypes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct BmpLayout {
    bool fileHeader = true;
    uint32_t headerSize = 40; // 12 writes a BITMAPCOREHEADER; 108 and 124 pad the v4/v5 fields
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    std::vector<uint8_t> table;    // written as is after the header
    uint32_t masks[3] = {0, 0, 0}; // v4/v5 headers carry them at byte 40
    std::vector<uint8_t> pixels;   // written as is after the table (and gap)
    uint32_t gap = 0;              // bytes between table and pixels (file header's offset skips them)
};

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
    std::vector<uint8_t> info;
    if (s.headerSize == 12) {
        Put32(info, 12);
        Put16(info, uint16_t(s.width));
        Put16(info, uint16_t(s.height));
        Put16(info, 1);
        Put16(info, s.bitCount);
    } else {
        Put32(info, s.headerSize);
        Put32(info, uint32_t(s.width));
        Put32(info, uint32_t(s.height));
        Put16(info, 1);
        Put16(info, s.bitCount);
        Put32(info, s.compression);
        Put32(info, s.sizeImage);
        Put32(info, 0);
        Put32(info, 0);
        Put32(info, s.clrUsed);
        Put32(info, 0);
        if (s.headerSize > 40) {
            for (uint32_t m : s.masks)
                Put32(info, m);
            info.resize(s.headerSize, 0);
        }
    }
    std::vector<uint8_t> out;
    const uint32_t offset = 14 + uint32_t(info.size() + s.table.size()) + s.gap;
    if (s.fileHeader) {
        Put16(out, 0x4D42);
        Put32(out, offset + uint32_t(s.pixels.size()));
        Put32(out, 0);
        Put32(out, offset);
    }
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), s.table.begin(), s.table.end());
    out.insert(out.end(), s.gap, 0xEE);
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// A file in the test's temporary folder, removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::vector<uint8_t>& bytes, const char* stem = "pavo_img") {
        path_ = std::string(::testing::TempDir()) + stem + "_XXXXXX";
        int fd = ::mkstemp(path_.data());
        if (fd >= 0) {
            if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                path_.clear();
            ::close(fd);
        }
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

inline std::vector<uint8_t> Sequence(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = uint8_t(first + i);
    return v;
}
