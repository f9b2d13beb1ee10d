/*
 * Makes test clips with the ffmpeg command, decodes them again with ffmpeg as the reference, and
 * loads the plugin under test. MakeClip builds arguments for Ffmpeg, which runs them through the
 * shell. FfmpegFrames and TopDownPixels both yield tightly packed rows, top row first, so a test
 * can compare a reference frame and a plugin frame as plain strings.
 */
#include "tests/video/videofiles.h"

#include "render/dibtypes.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace videotest {

bool HaveFfmpeg() {
    static const bool have = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return have;
}

// mkdtemp fills in the X's in place, hence the mutable string. If it fails, path_ stays empty and
// the destructor removes nothing.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavovideo-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool Ffmpeg(const std::string& arguments) {
    std::string command =
        "ffmpeg -nostdin -hide_banner -v error -y " + arguments + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool MakeClip(const std::string& file, int width, int height, int rate, double seconds,
              const std::string& codecOptions) {
    std::ostringstream args;
    args << "-f lavfi -i testsrc=size=" << width << "x" << height << ":rate=" << rate
         << ":duration=" << seconds << " " << codecOptions << " '" << file << "'";
    return Ffmpeg(args.str());
}

std::vector<std::string> FfmpegFrames(const std::string& file, const char* pixelFormat, int width,
                                      int height) {
    std::vector<std::string> frames;
    const size_t frameSize = size_t(width) * height * (std::string(pixelFormat) == "bgra" ? 4 : 3);
    // Passthrough: every decoded frame once, none duplicated or dropped to
    // fit a frame rate.
    std::string command = "ffmpeg -nostdin -hide_banner -v error -i '" + file +
                          "' -vsync passthrough -f rawvideo -pix_fmt " + pixelFormat + " - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return frames;
    std::string frame(frameSize, '\0');
    // A short read ends the loop, so a partial last frame is dropped. If ffmpeg fails the list is
    // short or empty, which is why callers check its size.
    while (std::fread(frame.data(), 1, frameSize, pipe) == frameSize)
        frames.push_back(frame);
    pclose(pipe);
    return frames;
}

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

const char* PluginPath() {
    return PAVO_VIDEO_PLUGIN;
}

const PavoVideoEntryPoints& Plugin() {
    static const PavoVideoEntryPoints entries = [] {
        PavoVideoEntryPoints e;
        void* library = dlopen(PluginPath(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return e;
        if (!ResolvePavoVideoEntryPoints([library](const char* name) { return dlsym(library, name); }, e))
            return e;
        // Runs only once the entry points have resolved. The library stays open, as the entries
        // point into it.
        e.init();
        return e;
    }();
    return entries;
}

std::string TopDownPixels(const BITMAPINFOHEADER* dib) {
    const int bytesPerPixel = dib->biBitCount / 8;
    const size_t rowBytes = size_t(dib->biWidth) * bytesPerPixel;
    // Rows are padded to 4 bytes: 94 pixels of 24 bits hold 282 bytes but take 284.
    const size_t stride = ((size_t(dib->biBitCount) * dib->biWidth + 31) / 32) * 4;
    const auto* bits = reinterpret_cast<const char*>(dib) + dib->biSize;
    std::string out;
    out.reserve(rowBytes * dib->biHeight);
    // The bottom row is stored first, so reading starts at the last one. biHeight must be
    // positive.
    for (int row = dib->biHeight - 1; row >= 0; --row)
        out.append(bits + row * stride, rowBytes);
    return out;
}

} // namespace videotest
