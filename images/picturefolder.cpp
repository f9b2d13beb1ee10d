// The picture folder's worker (scan, shuffle, open ahead) and the drawing
// thread's side (take what is ready, give back what a face let go).
#include "images/picturefolder.h"

#include "images/dib.h"
#include "images/picturedecoder.h"
#include "images/tiledcopy.h"
#include "images/videoimage.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <utility>

namespace {

// A name no file of the settings can have (profile values hold no line
// break), so that a face image opened by name never shares a folder picture,
// which may be shrunk.
const std::string kNamePrefix = "\n";

// The worker's niceness, added to that of the thread that made the folder.
constexpr int kNice = 10;
constexpr int kLowestPriority = 19;

// Pictures larger than this are told apart by file only, not by content.
constexpr int64_t kHashedFileBytes = int64_t(256) << 20;

std::string Suffix(const std::string& path) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string s = path.substr(dot + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool IsVideo(const std::string& suffix) {
    const std::vector<std::string>& video = PictureFolder::VideoSuffixes();
    return std::find(video.begin(), video.end(), suffix) != video.end();
}

// Dot files and folders (.thumbnails, .cache, .git) are hidden for a reason;
// @eaDir holds a NAS's thumbnails of every photo beside it.
bool Hidden(const char* name) {
    return name[0] == '.' || std::strcmp(name, "@eaDir") == 0;
}

// A 64-bit hash of the file's bytes, read with pread (the offset is left
// alone); false when it cannot be read to its end.
bool HashFile(int fd, int64_t size, uint64_t& hash) {
    std::vector<uint8_t> buffer(size_t(1) << 16);
    uint64_t h = 0x9E3779B97F4A7C15u ^ uint64_t(size);
    for (int64_t at = 0; at < size;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), off_t(at));
        if (got <= 0) return false;
        size_t i = 0;
        for (; i + 8 <= size_t(got); i += 8) {
            uint64_t word;
            std::memcpy(&word, buffer.data() + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDu;
            h ^= h >> 32;
        }
        for (; i < size_t(got); ++i)
            h = (h ^ buffer[i]) * 0x100000001B3u;
        at += got;
    }
    hash = h;
    return true;
}

// Workers of destroyed folders still reading a file.
struct Abandoned {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};
Abandoned& AbandonedWorkers() {
    // Never destroyed: a worker may still end after static destructors ran.
    static Abandoned* const abandoned = new Abandoned;
    return *abandoned;
}

} // namespace

struct PictureFolder::Shared {
    struct Ready {
        std::string path;
        BITMAPINFOHEADER* dib = nullptr;
        TiledCopy tiled; // of dib
        MipLevels levels;
        PavoVideoStream* stream = nullptr;
        PavoVideoFrameReader* reader = nullptr;
    };
    enum class Opened { kOk, kFailed, kSkipped };

    explicit Shared(PictureFolderOptions o) : options(std::move(o)), maxSide(options.maxSide) {}

    void Run();
    void Scan();
    std::string NextPath();
    Opened Open(const std::string& path, Ready& ready);
    // A file whose content was met under another name before: true, and
    // the file's key is known from now on otherwise.
    bool SeenBefore(const std::string& path, int fd);
    void Drop(const std::string& path); // out of the order, never tried again
    static void Free(Ready& ready);

    const PictureFolderOptions options;
    std::atomic<int32_t> maxSide;
    std::atomic<bool> stopping{false};

    mutable std::mutex lock;
    std::condition_variable wake;      // the worker: room in the queue, a file given back, stop
    std::condition_variable readyWake; // WaitReady: the queue grew or the worker rests
    std::vector<std::string> order;    // shuffled; bad files are taken out
    size_t cursor = 0;
    std::deque<Ready> queue;
    std::map<std::string, int> busy; // queued or handed out, with counts
    std::set<std::string> good, everHandedOut, failed;
    std::mt19937_64 random;
    Status status;
    bool resting = false; // the worker has nothing it can do until a picture comes back
    bool reading = false; // the worker scans or opens a file, without the lock
    bool abandoned = false;

    // The worker's own: which path each file (device and inode) and each
    // content (size and hash) was first met under.
    std::map<std::pair<uint64_t, uint64_t>, std::string> fileOf, contentOf;
};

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
    : shared(std::make_shared<Shared>(std::move(folderOptions))) {
    const PictureFolderOptions& options = shared->options;
    shared->random.seed(options.seed
                            ? options.seed
                            : std::random_device{}() ^
                                  uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The thread holds the state for as long as it runs, which may be
    // longer than the folder.
    worker = std::thread([state = shared] { state->Run(); });
}

PictureFolder::~PictureFolder() {
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->stopping = true;
    for (Shared::Ready& ready : shared->queue)
        Shared::Free(ready);
    shared->queue.clear();
    const bool reading = shared->reading;
    if (reading) {
        shared->abandoned = true;
        std::lock_guard<std::mutex> count(AbandonedWorkers().lock);
        ++AbandonedWorkers().count;
    }
    hold.unlock();
    shared->wake.notify_all();
    // Resting or between files it ends at once; reading, it may take as long
    // as the file does.
    if (reading)
        worker.detach();
    else
        worker.join();
}

const PictureFolderOptions& PictureFolder::Options() const {
    return shared->options;
}

void PictureFolder::SetMaxSide(int32_t maxSide) {
    shared->maxSide = maxSide;
}

void PictureFolder::Shared::Scan() {
    const std::vector<std::string> suffixes = Suffixes(options.video);
    std::vector<std::string> found, failedFolders;
    std::set<std::pair<uint64_t, uint64_t>> visited; // folders, by device and inode: links may loop
    std::vector<std::string> folders{options.folder};
    bool readable = false, top = true;
    // Folders are read one at a time, each closed before the next: a deep
    // tree holds no more than one descriptor.
    for (; !folders.empty() && !stopping; top = false) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        DIR* dir = nullptr;
        if (fd >= 0 && ::fstat(fd, &info) == 0) dir = ::fdopendir(fd);
        if (!dir) {
            if (fd >= 0) ::close(fd);
            // The folder itself unreadable is said otherwise (Status::readable).
            if (!top) failedFolders.push_back(folder);
            continue;
        }
        if (top) readable = true;
        if (!visited.insert({uint64_t(info.st_dev), uint64_t(info.st_ino)}).second) {
            ::closedir(dir);
            continue;
        }
        const std::string prefix = folder.back() == '/' ? folder : folder + '/';
        while (!stopping) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                // A folder that goes away or turns unreadable halfway gives what was read.
                if (errno != 0) failedFolders.push_back(folder);
                break;
            }
            if (Hidden(entry->d_name)) continue; // and . and ..
            std::string path = prefix + entry->d_name;
            bool isFolder = entry->d_type == DT_DIR, isFile = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                // Links are followed, to folders too; a dangling one is no file.
                struct stat target;
                if (::fstatat(::dirfd(dir), entry->d_name, &target, 0) != 0) continue;
                isFolder = S_ISDIR(target.st_mode), isFile = S_ISREG(target.st_mode);
            }
            if (isFolder) {
                folders.push_back(std::move(path));
            } else if (isFile &&
                       std::find(suffixes.begin(), suffixes.end(), Suffix(path)) != suffixes.end()) {
                found.push_back(std::move(path));
            }
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end()); // the order of the listing is the file system's
    std::lock_guard<std::mutex> hold(lock);
    order = std::move(found);
    std::shuffle(order.begin(), order.end(), random);
    status.files = static_cast<int32_t>(order.size());
    status.failedFolders = std::move(failedFolders);
    status.scanned = true;
    status.readable = readable;
}

std::string PictureFolder::Shared::NextPath() {
    for (size_t tried = 0; tried < order.size(); ++tried) {
        if (cursor >= order.size()) {
            // A new pass, in a new order.
            std::shuffle(order.begin(), order.end(), random);
            cursor = 0;
        }
        const std::string& path = order[cursor++];
        if (!busy.count(path)) return path;
    }
    // Every file is on a face or queued: faces beyond them share the ones on
    // faces (Take) rather than decode a second copy.
    return {};
}

bool PictureFolder::Shared::SeenBefore(const std::string& path, int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return false;
    // Hard links and links to one file are one file.
    const auto file = fileOf.emplace(std::make_pair(uint64_t(info.st_dev), uint64_t(info.st_ino)), path);
    if (file.first->second != path) return true;
    // Copies are one picture too. Videos are told apart by file alone.
    uint64_t hash = 0;
    if (IsVideo(Suffix(path)) || info.st_size > kHashedFileBytes || !HashFile(fd, info.st_size, hash))
        return false;
    const auto content = contentOf.emplace(std::make_pair(uint64_t(info.st_size), hash), path);
    return content.first->second != path;
}

PictureFolder::Shared::Opened PictureFolder::Shared::Open(const std::string& path, Ready& ready) {
    ready.path = path;
    const std::string suffix = Suffix(path);
    const bool video = IsVideo(suffix);
    if (video && !options.video) return Opened::kFailed;
    // Opened once and read only through the descriptor: a file replaced by a
    // FIFO or a device after the scan is refused, never waited on.
    const int fd = OpenPictureFile(path.c_str());
    if (fd < 0) return Opened::kFailed;
    if (SeenBefore(path, fd)) {
        ::close(fd);
        return Opened::kSkipped;
    }
    const int32_t side = maxSide;
    if (video) {
        const bool opened = OpenVideoDescriptor(fd, side, &ready.stream, &ready.reader);
        ::close(fd);
        return opened ? Opened::kOk : Opened::kFailed;
    }
    if (suffix == "bmp" || suffix == "dib") {
        BITMAPINFOHEADER* dib = LoadDibDescriptor(fd); // closes it
        if (dib && dib->biWidth < options.minSide && std::abs(dib->biHeight) < options.minSide) {
            FreeDib(dib);
            return Opened::kSkipped;
        }
        ready.dib = ShrinkDib(dib, side);
    } else {
        PictureRequest request;
        request.fd = fd;
        request.fileName = path.c_str();
        request.maxSide = side;
        request.minSide = options.minSide;
        request.cancel = &stopping;
        PictureOutcome outcome;
        ready.dib = DecodePictureFile(request, &outcome);
        ::close(fd);
        if (outcome == PictureOutcome::kTooSmall) return Opened::kSkipped;
    }
    if (!ready.dib) return Opened::kFailed;
    ready.tiled = TiledCopy(ready.dib);                // here, not on the drawing thread
    if (options.levels) ready.levels.Build(ready.dib); // without memory for them: the picture alone
    return Opened::kOk;
}

void PictureFolder::Shared::Free(Ready& ready) {
    FreeDib(ready.dib);
    ready.dib = nullptr;
    ready.tiled.Reset();
    ready.levels.Clear();
    CloseVideoFile(ready.stream, ready.reader);
    ready.stream = nullptr;
    ready.reader = nullptr;
}

void PictureFolder::Shared::Drop(const std::string& path) {
    const auto at = std::find(order.begin(), order.end(), path);
    if (at == order.end()) return;
    if (size_t(at - order.begin()) < cursor) --cursor;
    order.erase(at);
}

void PictureFolder::Shared::Run() {
    // Below the drawing thread, whatever niceness that has (xscreensaver
    // starts its hacks at 10): on a busy machine the frames come first.
    pthread_setname_np(pthread_self(), "pavo-pictures"); // for top -H, and tests
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(own + kNice, kLowestPriority));
    {
        std::lock_guard<std::mutex> hold(lock);
        reading = !stopping;
    }
    if (!stopping) Scan();
    std::unique_lock<std::mutex> hold(lock);
    reading = false;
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
        reading = true;
        ++busy[path];
        hold.unlock();
        Ready ready;
        const Opened opened = Open(path, ready);
        hold.lock();
        reading = false;
        if (stopping) {
            Free(ready);
            break;
        }
        if (opened == Opened::kOk) {
            good.insert(path);
            status.opened = static_cast<int32_t>(good.size());
            queue.push_back(std::move(ready));
            readyWake.notify_all();
            continue;
        }
        if (--busy[path] == 0) busy.erase(path);
        Drop(path);
        if (opened == Opened::kSkipped) {
            // A thumbnail, or a picture met under another name.
            ++status.skipped;
            --status.files;
        } else if (failed.insert(path).second) {
            // Broken, deleted or not a picture after all: never tried again.
            status.failed.push_back(path);
        }
    }
    resting = true;
    readyWake.notify_all();
    if (abandoned) {
        hold.unlock();
        Abandoned& all = AbandonedWorkers();
        std::lock_guard<std::mutex> count(all.lock);
        --all.count;
        all.ended.notify_all();
    }
}

FaceImage* PictureFolder::Take() {
    Shared::Ready ready;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (shared->queue.empty()) {
            // Every picture the folder can show is on a face: another face
            // shows one of them too, the one on fewest faces, rather than
            // have a second copy decoded.
            if (!shared->resting || handedOut.empty()) return nullptr;
            auto least = handedOut.begin();
            for (auto at = handedOut.begin(); at != handedOut.end(); ++at)
                if (std::make_pair(at->second.holders, at->second.lastUsed) <
                    std::make_pair(least->second.holders, least->second.lastUsed))
                    least = at;
            ++least->second.holders;
            least->second.lastUsed = ++takes;
            ++least->first->refCount;
            return least->first;
        }
        ready = std::move(shared->queue.front());
        shared->queue.pop_front();
        shared->resting = false; // until the worker has looked again
    }
    shared->wake.notify_all(); // room in the queue
    FaceImage* image = nullptr;
    if (ready.stream) {
        image =
            AdoptVideoFile(kNamePrefix + ready.path, ready.stream, ready.reader); // closes them on failure
    } else {
        image = new (std::nothrow)
            BitmapImage(kNamePrefix + ready.path, ready.dib, std::move(ready.tiled), std::move(ready.levels));
        if (!image) FreeDib(ready.dib);
    }
    std::lock_guard<std::mutex> hold(shared->lock);
    if (!image) {
        if (--shared->busy[ready.path] == 0) shared->busy.erase(ready.path);
        return nullptr;
    }
    handedOut[image] = Held{ready.path, 1, ++takes};
    shared->everHandedOut.insert(ready.path);
    shared->status.handedOut = static_cast<int32_t>(shared->everHandedOut.size());
    return image;
}

void PictureFolder::Give(FaceImage* image) {
    if (!image) return;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        const auto at = handedOut.find(image);
        if (at != handedOut.end() && --at->second.holders == 0) {
            if (--shared->busy[at->second.path] == 0) shared->busy.erase(at->second.path);
            handedOut.erase(at);
        }
        shared->resting = false;
    }
    ReleaseImage(image);
    shared->wake.notify_all();
}

bool PictureFolder::WaitReady(int timeoutMs) {
    std::unique_lock<std::mutex> hold(shared->lock);
    return shared->readyWake.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] {
        return shared->resting || shared->queue.size() >= size_t(std::max(shared->options.ahead, 1));
    });
}

PictureFolder::Status PictureFolder::GetStatus() const {
    std::lock_guard<std::mutex> hold(shared->lock);
    return shared->status;
}

bool PictureWorkersEnded(int timeoutMs) {
    Abandoned& all = AbandonedWorkers();
    std::unique_lock<std::mutex> hold(all.lock);
    return all.ended.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return all.count == 0; });
}
