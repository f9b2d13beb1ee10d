// Frames of the headless renderer written straight into a video file by the
// video plugin's encoder (libpavovideo.so beside the executable, loaded like
// the program's video faces), so nothing here links FFmpeg.
//
// The video is written to a temporary file beside the one asked for and put
// in its place only once it is complete, as the profile is saved: a run that
// fails, runs out of room or is killed leaves what was there before.
#pragma once

#include "video/pavovideo.h"

#include <string>
#include <vector>

class MemoryRegion;

class VideoOutput {
  public:
    VideoOutput() = default;
    ~VideoOutput(); // an unfinished video is thrown away
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // settings.width/height/rate/quality as asked; the codec chosen is filled
    // in. False with the reason in error.
    bool Open(const std::string& path, PavoVideoEncoderSettings& settings, std::string& error);
    // One frame of the surface (8-bit surfaces through SharedPalette's colours).
    bool Write(const MemoryRegion& surface, std::string& error);
    // Finishes the file and puts it in place of the one asked for; false,
    // with the old file left as it was, when it cannot be made complete.
    bool Finish(std::string& error);
    // Throws the unfinished video away; the old file stays.
    void Abandon();

  private:
    PavoVideoEncoderEntryPoints entries;
    PavoVideoEncoder* encoder = nullptr;
    std::string target, temporary;
    unsigned mode = 0644;            // the finished file's permissions
    std::vector<uint32_t> converted; // a palettised frame as 32-bit pixels
};
