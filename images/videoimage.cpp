// Video support (the plugin, found at run time) and the video face image.
#include "images/videoimage.h"

#include <dlfcn.h>
#include <unistd.h>

#include "base/helpfile.h"
#include "images/picturedecoder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace {

PavoVideoEntryPoints Video;
// Read by the picture folder's thread as it opens videos ahead.
std::atomic<bool> Available{false};
// Set by the first SetTime of any video image; a flag of its own so that a
// clock reading of 0 is a start like any other.
bool ClockStarted = false;
uint32_t StartTime = 0;

std::string ExecutableFolder() {
    const std::string s = ExecutableFilePath();
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

bool VideoThreadsIdle();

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
    // A frame still being decoded for an image that has gone is not waited
    // for (the program is ending): the plugin then stays up with it.
    if (!VideoThreadsIdle()) {
        Available = false;
        return;
    }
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
    if (!OpenVideoFile(fileName, MaxPictureSide, &stream, &reader)) return nullptr;
    return AdoptVideoFile(std::move(fileName), stream, reader);
}

namespace {

// The frame reader of an opened stream (given back when there is none).
bool OpenFrames(int maxSide, PavoVideoStream** stream, PavoVideoFrameReader** reader) {
    // A face never shows more than a shrunk still picture would: larger
    // frames are delivered at that size, which bounds what each costs to
    // convert, copy and keep.
    maxSide = std::clamp(maxSide, 1, MaxPictureSide);
    PavoVideoInfo info{};
    Video.streamInfo(*stream, &info, sizeof info);
    BITMAPINFOHEADER shrunk{};
    const BITMAPINFOHEADER* wanted = nullptr;
    if (std::max(info.width, info.height) > maxSide) {
        shrunk.biSize = sizeof shrunk;
        shrunk.biBitCount = 32;
        const bool wide = info.width >= info.height;
        const int64_t shortSide =
            int64_t(wide ? info.height : info.width) * maxSide / std::max(info.width, info.height);
        shrunk.biWidth = wide ? maxSide : int32_t(std::max<int64_t>(1, shortSide));
        shrunk.biHeight = wide ? int32_t(std::max<int64_t>(1, shortSide)) : maxSide;
        wanted = &shrunk;
    }
    *reader = Video.getFrameOpen(*stream, wanted);
    if (!*reader) {
        Video.streamRelease(*stream);
        *stream = nullptr;
        return false;
    }
    return true;
}

} // namespace

bool OpenVideoFile(const std::string& fileName, int maxSide, PavoVideoStream** stream,
                   PavoVideoFrameReader** reader) {
    *stream = nullptr;
    *reader = nullptr;
    if (!Available) return false;
    Video.streamOpenFromFile(stream, fileName.c_str()); // the code is not needed: the pointer tells
    return *stream && OpenFrames(maxSide, stream, reader);
}

bool OpenVideoDescriptor(int fd, int maxSide, PavoVideoStream** stream, PavoVideoFrameReader** reader) {
    *stream = nullptr;
    *reader = nullptr;
    if (!Available || fd < 0) return false;
    // The decoder opens the file through the descriptor's own entry: the
    // regular file checked, whatever has taken its name since.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    Video.streamOpenFromFile(stream, opened.c_str());
    return *stream && OpenFrames(maxSide, stream, reader);
}

FaceImage* AdoptVideoFile(std::string name, PavoVideoStream* stream, PavoVideoFrameReader* reader) {
    auto* image = new (std::nothrow) VideoImage(std::move(name), stream, reader);
    if (!image) {
        CloseVideoFile(stream, reader);
        return nullptr;
    }
    if (!image->Start()) {
        ReleaseImage(image);
        return nullptr;
    }
    return image;
}

void CloseVideoFile(PavoVideoStream* stream, PavoVideoFrameReader* reader) {
    if (reader) Video.getFrameClose(reader);
    if (stream) Video.streamRelease(stream);
}

// What a video image and its thread share, under VideoLock. The thread owns
// the reader and the stream; it closes them when the image has gone.
struct VideoDecoder {
    PavoVideoStream* stream = nullptr;
    PavoVideoFrameReader* reader = nullptr;
    int32_t wanted = -1;           // a frame asked for and not yet taken up; -1: none
    bool busy = false;             // something is asked of the thread or under way (counted in Outstanding)
    bool stop = false;             // the image has gone
    bool started = false;          // the thread runs (else the image closes the reader itself)
    std::vector<uint8_t> decoding; // the thread's copy of the frame it delivered last
    std::vector<uint8_t> ready;    // a finished frame for the image to take up
    bool readyNew = false;
    int32_t readyIndex = -1; // the frame in ready; -1: it could not be delivered
};

namespace {

std::mutex VideoLock;
std::condition_variable VideoChanged;
// Decoders with work asked of them or closing; WaitForVideoFrames waits for 0.
int Outstanding = 0;

void MarkBusy(VideoDecoder& d) {
    if (!d.busy) {
        d.busy = true;
        ++Outstanding;
    }
}

// Copies the reader's DIB (header and rows, no colour table) so that it
// stays valid while the reader goes on to the next frame.
void CopyFrame(const BITMAPINFOHEADER* dib, std::vector<uint8_t>& into) {
    const size_t bytes = dib->biSize + size_t(dib->biSizeImage);
    into.resize(bytes);
    std::memcpy(into.data(), dib, bytes);
}

void Decode(std::shared_ptr<VideoDecoder> d) {
    std::unique_lock lock(VideoLock);
    for (;;) {
        if (d->wanted < 0 && !d->stop && d->busy) {
            d->busy = false;
            --Outstanding;
            VideoChanged.notify_all();
        }
        VideoChanged.wait(lock, [&] { return d->stop || d->wanted >= 0; });
        if (d->stop) break;
        const int32_t frame = d->wanted;
        d->wanted = -1;
        lock.unlock();
        const BITMAPINFOHEADER* dib = Video.getFrame(d->reader, frame);
        if (dib) CopyFrame(dib, d->decoding);
        lock.lock();
        std::swap(d->decoding, d->ready);
        d->readyIndex = dib ? frame : -1;
        d->readyNew = true;
    }
    lock.unlock();
    Video.getFrameClose(d->reader);
    Video.streamRelease(d->stream);
    lock.lock();
    --Outstanding; // stop made it busy
    VideoChanged.notify_all();
}

bool VideoThreadsIdle() {
    std::lock_guard lock(VideoLock);
    return Outstanding == 0;
}

} // namespace

void WaitForVideoFrames() {
    {
        std::unique_lock lock(VideoLock);
        VideoChanged.wait(lock, [] { return Outstanding == 0; });
    }
    for (FaceImage* image = ImageList; image; image = image->next)
        if (auto* video = dynamic_cast<VideoImage*>(image)) video->TakeDecodedFrame();
}

VideoImage::VideoImage(std::string name, PavoVideoStream* stream, PavoVideoFrameReader* frameReader)
    : FaceImage(std::move(name)), decoder(std::make_shared<VideoDecoder>()) {
    decoder->stream = stream;
    decoder->reader = frameReader;
    Video.streamInfo(stream, &streamInfo, sizeof streamInfo);
    // A scale of 0 would make the rate infinite; the frame is then as
    // unknown as with a rate of 0.
    if (streamInfo.dwRate != 0 && streamInfo.dwScale != 0)
        framesPerMs = streamInfo.dwRate / (streamInfo.dwScale * 1000.0);
    // The first frame, which opening the reader has just decoded: the face
    // shows the video from its first drawing on.
    if (streamInfo.dwLength != 0) {
        if (const BITMAPINFOHEADER* first = Video.getFrame(frameReader, 0)) {
            CopyFrame(first, shown);
            shownIndex = 0;
        }
    }
}

bool VideoImage::Start() {
    try {
        std::thread(Decode, decoder).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard lock(VideoLock);
    decoder->started = true;
    return true;
}

VideoImage::~VideoImage() {
    std::unique_lock lock(VideoLock);
    if (decoder->started) {
        decoder->stop = true;
        MarkBusy(*decoder); // until the thread has closed the reader
        VideoChanged.notify_all();
        return;
    }
    lock.unlock();
    Video.getFrameClose(decoder->reader);
    Video.streamRelease(decoder->stream);
}

void VideoImage::TakeDecodedFrame() {
    std::lock_guard lock(VideoLock);
    if (!decoder->readyNew) return;
    decoder->readyNew = false;
    shownIndex = decoder->readyIndex;
    if (shownIndex >= 0) std::swap(shown, decoder->ready);
}

const BITMAPINFOHEADER* VideoImage::GetDib() {
    // An empty stream has no frame to take modulo its length: it shows the logo.
    if (streamInfo.dwLength == 0 || shownIndex < 0) return GetDefaultDib();
    return reinterpret_cast<const BITMAPINFOHEADER*>(shown.data());
}

void VideoImage::SetTime(uint32_t now) {
    if (!ClockStarted) {
        ClockStarted = true;
        StartTime = now;
    }
    const uint32_t elapsed = now - StartTime; // unsigned: the clock's wrap-around is harmless
    TakeDecodedFrame();
    if (streamInfo.dwLength != 0) {
        // Frame numbers must fit frameIndex.
        const uint32_t length = std::min<uint32_t>(streamInfo.dwLength, INT32_MAX);
        const uint32_t due = uint32_t(uint64_t(elapsed * framesPerMs)) % length;
        if (int32_t(due) != frameIndex) {
            frameIndex = int32_t(due);
            std::lock_guard lock(VideoLock);
            // The thread takes the latest frame asked for: one it has not
            // begun yet is simply replaced.
            decoder->wanted = frameIndex;
            MarkBusy(*decoder);
            VideoChanged.notify_all();
        }
    }
    FaceImage::SetTime(now);
}
