// Frames of the headless renderer written straight into a video file by the
// video plugin's encoder (libpavovideo.so beside the executable, loaded like
// the program's video faces), so nothing here links FFmpeg.
#pragma once

#include "video/pavovideo.h"

#include <string>
#include <vector>

class MemoryRegion;

class VideoOutput {
  public:
    VideoOutput() = default;
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // settings.width/height/rate/quality as asked; the codec chosen is filled
    // in. False with the reason in error.
    bool Open(const std::string& path, PavoVideoEncoderSettings& settings, std::string& error);
    // One frame of the surface (8-bit surfaces through SharedPalette's colours).
    bool Write(const MemoryRegion& surface, std::string& error);
    // Finishes the file; false when it is not complete.
    bool Close(std::string& error);

  private:
    PavoVideoEncoderEntryPoints entries;
    PavoVideoEncoder* encoder = nullptr;
    std::vector<uint32_t> converted; // a palettised frame as 32-bit pixels
};
