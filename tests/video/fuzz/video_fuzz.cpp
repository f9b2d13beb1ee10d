// Fuzzes the video plugin: any bytes as a face's video file, opened through
// the entry points the program uses, then a few frames asked for the way a
// playing face asks (the first, the next, one further on, the last, and back
// to the start). Whatever the file, every call must return: a frame of the
// stream's size or null, never a crash, a hang or a sanitizer report.
#include "render/dibtypes.h"
#include "video/pavovideo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The input as a regular file, in memory: the plugin opens only those.
const std::string& InputPath() {
    static const std::string path = [] {
        const int fd = memfd_create("pavo-video-fuzz", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void WriteInput(const uint8_t* data, size_t size) {
    const int fd = std::atoi(InputPath().c_str() + 14);
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != ssize_t(size))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PavoVideoInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput(data, size);
    PavoVideoStream* stream = nullptr;
    PavoVideoStreamOpenFromFile(&stream, InputPath().c_str());
    if (!stream) return 0;
    PavoVideoInfo info{};
    PavoVideoStreamInfo(stream, &info, sizeof info);
    BITMAPINFOHEADER small{};
    small.biBitCount = 24;
    small.biWidth = 7;
    small.biHeight = 5;
    const BITMAPINFOHEADER* formats[] = {nullptr, &small};
    for (const BITMAPINFOHEADER* wanted : formats) {
        PavoVideoFrameReader* reader = PavoVideoGetFrameOpen(stream, wanted);
        if (!reader) continue;
        const int32_t last = info.dwLength > 0 ? int32_t(info.dwLength - 1) : 0;
        for (int32_t n : {0, 1, 5, last, 0}) {
            const BITMAPINFOHEADER* frame = PavoVideoGetFrame(reader, n);
            if (!frame) continue;
            const int32_t w = wanted ? wanted->biWidth : info.width,
                          h = wanted ? wanted->biHeight : info.height;
            if (frame->biWidth != w || frame->biHeight != h) std::abort();
            // Every byte of the frame is there to be read.
            const uint8_t* bits = reinterpret_cast<const uint8_t*>(frame) + frame->biSize;
            volatile uint8_t sink = 0;
            for (uint32_t i = 0; i < frame->biSizeImage; ++i)
                sink = sink ^ bits[i];
        }
        PavoVideoGetFrameClose(reader);
    }
    PavoVideoStreamRelease(stream);
    return 0;
}
