// Test videos made at test time with the ffmpeg command (testsrc patterns), the
// frames ffmpeg itself decodes from them, and the plugin opened by path.
#pragma once

#include "video/pavovideo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace videotest {

bool HaveFfmpeg();

// A fresh folder under $TMPDIR, removed with its contents by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs ffmpeg quietly with these arguments; true on success.
bool Ffmpeg(const std::string& arguments);

// A testsrc clip: `ffmpeg -f lavfi -i testsrc=...` then the codec options.
bool MakeClip(const std::string& file, int width, int height, int rate, double seconds,
              const std::string& codecOptions);

// Every frame ffmpeg decodes from the file, in presentation order, as packed
// top-down rows of the pixel format ("bgr24" or "bgra"), one string a frame.
std::vector<std::string> FfmpegFrames(const std::string& file, const char* pixelFormat, int width,
                                      int height);

std::string ReadFile(const std::string& file);
bool WriteFile(const std::string& file, const std::string& bytes);

// The plugin, loaded by path once per process; null entries when it is not built.
const PavoVideoEntryPoints& Plugin();
const char* PluginPath();

// The rows of a delivered bottom-up DIB, top row first, without row padding,
// in the layout FfmpegFrames gives.
std::string TopDownPixels(const BITMAPINFOHEADER* dib);

} // namespace videotest
