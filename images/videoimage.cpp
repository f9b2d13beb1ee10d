// Video support (the plugin, found at run time) and the video face image.
#include "images/videoimage.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace {

PavoVideoEntryPoints Video;
bool Available = false;
// Set by the first SetTime of any video image; a flag of its own so that a
// clock reading of 0 is a start like any other.
bool ClockStarted = false;
uint32_t StartTime = 0;

std::string ExecutableFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string s(path, size_t(n));
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

} // namespace

void InstallVideoEntryPoints(const PavoVideoEntryPoints* entries) {
    Available = false;
    if (!entries) return;
    Video = *entries;
    Available = Video.init && Video.exit && Video.streamOpenFromFile && Video.getFrameOpen &&
                Video.streamInfo && Video.getFrame && Video.getFrameClose && Video.streamRelease &&
                Video.init() != 0;
}

void* OpenVideoPlugin() {
    static void* const library = [] {
        const std::string folder = ExecutableFolder();
        return folder.empty()
                   ? nullptr
                   : dlopen((folder + "/" + PAVOVIDEO_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return library;
}

int32_t LoadVideoSupport(int32_t enabled) {
    Available = false;
    if (!enabled) return 1;
    void* library = OpenVideoPlugin();
    if (!library) return 1;
    PavoVideoEntryPoints entries;
    // An incomplete plugin stays loaded, unused.
    if (!ResolvePavoVideoEntryPoints([library](const char* name) { return dlsym(library, name); }, entries))
        return 1;
    InstallVideoEntryPoints(&entries);
    return 1;
}

void UnloadVideoSupport() {
    if (!Available) return;
    Video.exit();
    // Nothing may reach the plugin after its exit; the entry points stay for
    // the destructors of any image that outlives it.
    Available = false;
}

int32_t IsVideoAvailable() {
    return Available ? 1 : 0;
}

uint32_t VideoStartTime() {
    return StartTime;
}

FaceImage* OpenVideoImage(std::string_view name) {
    if (!Available) return nullptr;
    if (FaceImage* found = FindImage(name)) return found;
    std::string fileName(name);
    PavoVideoStream* stream = nullptr;
    Video.streamOpenFromFile(&stream, fileName.c_str()); // the code is not needed: the pointer tells
    if (!stream) return nullptr;
    PavoVideoFrameReader* reader = Video.getFrameOpen(stream, nullptr);
    if (!reader) {
        Video.streamRelease(stream);
        return nullptr;
    }
    auto* image = new (std::nothrow) VideoImage(std::move(fileName), stream, reader);
    if (!image) {
        Video.getFrameClose(reader);
        Video.streamRelease(stream);
    }
    return image;
}

VideoImage::VideoImage(std::string name, PavoVideoStream* stream_, PavoVideoFrameReader* frameReader_)
    : FaceImage(std::move(name)), stream(stream_), frameReader(frameReader_) {
    Video.streamInfo(stream, &streamInfo, sizeof streamInfo);
    // A scale of 0 would make the rate infinite; the frame is then as
    // unknown as with a rate of 0.
    if (streamInfo.dwRate != 0 && streamInfo.dwScale != 0)
        framesPerMs = streamInfo.dwRate / (streamInfo.dwScale * 1000.0);
}

VideoImage::~VideoImage() {
    if (frameReader) Video.getFrameClose(frameReader);
    if (stream) Video.streamRelease(stream);
}

const BITMAPINFOHEADER* VideoImage::GetDib() {
    // An empty stream has no frame to take modulo its length: it shows the logo.
    if (streamInfo.dwLength == 0) return GetDefaultDib();
    if (!currentFrame) currentFrame = Video.getFrame(frameReader, frameIndex);
    return currentFrame ? currentFrame : GetDefaultDib();
}

void VideoImage::SetTime(uint32_t now) {
    if (!ClockStarted) {
        ClockStarted = true;
        StartTime = now;
    }
    const uint32_t elapsed = now - StartTime; // unsigned: the clock's wrap-around is harmless
    if (streamInfo.dwLength != 0) {
        // Frame numbers must fit frameIndex.
        const uint32_t length = std::min<uint32_t>(streamInfo.dwLength, INT32_MAX);
        const uint32_t due = uint32_t(uint64_t(elapsed * framesPerMs)) % length;
        if (int32_t(due) != frameIndex) {
            currentFrame = nullptr;
            frameIndex = int32_t(due);
        }
    }
    FaceImage::SetTime(now);
}
