// The picture folder's worker (scan, shuffle, open ahead) and the drawing
// thread's side (take what is ready, give back what a face let go).
#include "images/picturefolder.h"

#include "images/dib.h"
#include "images/picturedecoder.h"
#include "images/videoimage.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>

namespace fs = std::filesystem;

namespace {

// A name no file of the settings can have (profile values hold no line
// break), so that a face image opened by name never shares a folder picture,
// which may be shrunk.
const std::string kNamePrefix = "\n";

// The worker's niceness, added to the process's.
constexpr int kNice = 10;

std::string Suffix(const std::string& path) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string s = path.substr(dot + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool IsRegularFile(const std::string& path) {
    // Only regular files: a decoder opening a FIFO would wait for a writer.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

const std::vector<std::string>& PictureFolder::VideoSuffixes() {
    static const std::vector<std::string> suffixes{"mp4", "m4v",  "mkv", "webm", "mov", "avi", "wmv",
                                                   "mpg", "mpeg", "ogv", "flv",  "3gp", "ts",  "mts"};
    return suffixes;
}

std::vector<std::string> PictureFolder::Suffixes(bool video) {
    std::vector<std::string> all = PictureFileSuffixes();
    if (video)
        for (const std::string& s : VideoSuffixes())
            if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
    return all;
}

PictureFolder::PictureFolder(PictureFolderOptions folderOptions)
    : options(std::move(folderOptions)), maxSide(options.maxSide) {
    random.seed(options.seed ? options.seed
                             : std::random_device{}() ^
                                   uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    worker = std::thread([this] { Run(); });
}

PictureFolder::~PictureFolder() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
    for (Ready& ready : queue)
        Free(ready);
}

void PictureFolder::Scan() {
    const std::vector<std::string> suffixes = Suffixes(options.video);
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(options.folder, fs::directory_options::skip_permission_denied, ec),
        end;
    const bool readable = !ec;
    // A folder that goes away or turns unreadable halfway gives what was read.
    for (; !ec && it != end && !stopping; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string path = it->path().string();
        if (std::find(suffixes.begin(), suffixes.end(), Suffix(path)) != suffixes.end())
            found.push_back(std::move(path));
    }
    std::sort(found.begin(), found.end()); // the order of the listing is the file system's
    std::lock_guard<std::mutex> hold(lock);
    order = std::move(found);
    std::shuffle(order.begin(), order.end(), random);
    status.files = static_cast<int32_t>(order.size());
    status.scanned = true;
    status.readable = readable;
}

std::string PictureFolder::NextPath() {
    if (order.empty()) return {};
    for (size_t tried = 0; tried < order.size(); ++tried) {
        if (cursor >= order.size()) {
            // A new pass, in a new order.
            std::shuffle(order.begin(), order.end(), random);
            cursor = 0;
        }
        const std::string& path = order[cursor++];
        if (!busy.count(path)) return path;
    }
    // Every file is on a face or queued: with nothing queued, a folder with
    // fewer pictures than faces shows some twice rather than the logo.
    if (!queue.empty()) return {};
    if (cursor >= order.size()) cursor = 0;
    return order[cursor++];
}

bool PictureFolder::Open(const std::string& path, Ready& ready) const {
    ready.path = path;
    const std::string suffix = Suffix(path);
    const std::vector<std::string>& video = VideoSuffixes();
    if (suffix == "bmp" || suffix == "dib") {
        ready.dib = ShrinkDib(LoadDibFile(path.c_str()), maxSide);
    } else if (std::find(video.begin(), video.end(), suffix) != video.end()) {
        return options.video && OpenVideoFile(path, maxSide, &ready.stream, &ready.reader);
    } else if (PictureDecoder decode = GetPictureDecoder(); decode && IsRegularFile(path)) {
        ready.dib = decode(path.c_str(), maxSide);
    }
    if (!ready.dib) return false;
    ready.tiled = TiledCopy(ready.dib);                // here, not on the drawing thread
    if (options.levels) ready.levels.Build(ready.dib); // without memory for them: the picture alone
    return true;
}

void PictureFolder::Free(Ready& ready) {
    FreeDib(ready.dib);
    ready.dib = nullptr;
    ready.tiled.Reset();
    ready.levels.Clear();
    CloseVideoFile(ready.stream, ready.reader);
    ready.stream = nullptr;
    ready.reader = nullptr;
}

void PictureFolder::Run() {
    // Below the drawing thread: on a busy machine the frames come first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
    Scan();
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        std::string path;
        if (queue.size() < size_t(std::max(options.ahead, 1))) path = NextPath();
        if (path.empty()) {
            resting = true;
            readyWake.notify_all();
            wake.wait(hold);
            continue;
        }
        resting = false;
        ++busy[path];
        hold.unlock();
        Ready ready;
        const bool opened = Open(path, ready);
        hold.lock();
        if (stopping) {
            Free(ready);
            break;
        }
        if (opened) {
            good.insert(path);
            status.opened = static_cast<int32_t>(good.size());
            queue.push_back(std::move(ready));
            readyWake.notify_all();
            continue;
        }
        // Broken, deleted or not a picture after all: never tried again.
        if (--busy[path] == 0) busy.erase(path);
        const auto at = std::find(order.begin(), order.end(), path);
        if (at != order.end()) {
            if (size_t(at - order.begin()) < cursor) --cursor;
            order.erase(at);
        }
        if (failed.insert(path).second) status.failed.push_back(path);
    }
    resting = true;
    readyWake.notify_all();
}

FaceImage* PictureFolder::Take() {
    Ready ready;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (queue.empty()) return nullptr;
        ready = std::move(queue.front());
        queue.pop_front();
        resting = false; // until the worker has looked again
    }
    wake.notify_all(); // room in the queue
    FaceImage* image = nullptr;
    if (ready.stream) {
        image =
            AdoptVideoFile(kNamePrefix + ready.path, ready.stream, ready.reader); // closes them on failure
    } else {
        image = new (std::nothrow)
            BitmapImage(kNamePrefix + ready.path, ready.dib, std::move(ready.tiled), std::move(ready.levels));
        if (!image) FreeDib(ready.dib);
    }
    std::lock_guard<std::mutex> hold(lock);
    if (!image) {
        if (--busy[ready.path] == 0) busy.erase(ready.path);
        return nullptr;
    }
    handedOut[image] = ready.path;
    everHandedOut.insert(ready.path);
    status.handedOut = static_cast<int32_t>(everHandedOut.size());
    return image;
}

void PictureFolder::Give(FaceImage* image) {
    if (!image) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto at = handedOut.find(image);
        if (at != handedOut.end()) {
            if (--busy[at->second] == 0) busy.erase(at->second);
            handedOut.erase(at);
        }
        resting = false;
    }
    ReleaseImage(image);
    wake.notify_all();
}

bool PictureFolder::WaitReady(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock);
    return readyWake.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] {
        return resting || queue.size() >= size_t(std::max(options.ahead, 1));
    });
}

PictureFolder::Status PictureFolder::GetStatus() const {
    std::lock_guard<std::mutex> hold(lock);
    return status;
}
