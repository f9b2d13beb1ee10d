// Video support (the plugin, found at run time) and the video face image.
#include "images/videoimage.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <string>

namespace {

PavoVideoEntryPoints Video;
// Read by the picture folder's thread as it opens videos ahead.
std::atomic<bool> Available{false};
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

int32_t LoadVideoSupport(int32_t enabled) {
    Available = false;
    if (!enabled) return 1;
    // Only from the program's own folder: a search path could hand us
    // somebody else's library of that name.
    std::string folder = ExecutableFolder();
    if (folder.empty()) return 1;
    void* library = dlopen((folder + "/" + PAVOVIDEO_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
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
    PavoVideoFrameReader* reader = nullptr;
    if (!OpenVideoFile(fileName, &stream, &reader)) return nullptr;
    return AdoptVideoFile(std::move(fileName), stream, reader);
}

bool OpenVideoFile(const std::string& fileName, PavoVideoStream** stream, PavoVideoFrameReader** reader) {
    *stream = nullptr;
    *reader = nullptr;
    if (!Available) return false;
    Video.streamOpenFromFile(stream, fileName.c_str()); // the code is not needed: the pointer tells
    if (!*stream) return false;
    *reader = Video.getFrameOpen(*stream, nullptr);
    if (!*reader) {
        Video.streamRelease(*stream);
        *stream = nullptr;
        return false;
    }
    return true;
}

FaceImage* AdoptVideoFile(std::string name, PavoVideoStream* stream, PavoVideoFrameReader* reader) {
    auto* image = new (std::nothrow) VideoImage(std::move(name), stream, reader);
    if (!image) CloseVideoFile(stream, reader);
    return image;
}

void CloseVideoFile(PavoVideoStream* stream, PavoVideoFrameReader* reader) {
    if (reader) Video.getFrameClose(reader);
    if (stream) Video.streamRelease(stream);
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
    CloseVideoFile(stream, frameReader);
}

const BITMAPINFOHEADER* VideoImage::GetDib() {
    // An empty stream has no frame to take modulo its length: it shows the logo.
    if (streamInfo.dwLength == 0) return GetDefaultDib();
    if (!currentFrame) currentFrame = Video.getFrame(frameReader, frameIndex);
    return currentFrame ? currentFrame : GetDefaultDib();
}

const BITMAPINFOHEADER* VideoImage::GetSmoothDib(double texelsPerPixel) {
    const BITMAPINFOHEADER* frame = GetDib();
    return frame == GetDefaultDib() ? GetSmoothDefaultDib(texelsPerPixel) : frame;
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
