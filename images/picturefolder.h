// A picture folder: the faces' pictures from one folder and its subfolders,
// in a shuffled order that differs from run to run. A thread of its own
// finds the files and opens a few pictures ahead of demand, already shrunk
// to what a face can show and with their halvings made, so the drawing
// thread never waits for a disk or a decoder; it only takes what is ready.
// Memory stays bounded whatever the folder holds: the pictures on faces and
// at most `ahead` more. Files that cannot be opened (broken, deleted while
// running) are skipped and listed.
#pragma once

#include "images/faceimage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct PavoVideoStream;
struct PavoVideoFrameReader;

// Where faces that no image fixes take their pictures from. One thread (the
// drawing thread) calls both.
class PictureSource {
  public:
    virtual ~PictureSource() = default;
    // A picture ready now, with one reference for the caller, different from
    // every picture handed out and not given back while the source has such
    // pictures; null when nothing is ready yet.
    virtual FaceImage* Take() = 0;
    // Gives back a picture from Take (null is ignored).
    virtual void Give(FaceImage* image) = 0;
};

struct PictureFolderOptions {
    std::string folder;
    // Pictures are kept at most this many texels on the long side.
    int32_t maxSide = 2048;
    // Their halvings are made beforehand (smooth faces).
    bool levels = true;
    // Video files are looked for and opened too (those that open while video is available).
    bool video = false;
    // Pictures opened ahead of demand.
    int32_t ahead = 8;
    // 0: a different order every run.
    uint64_t seed = 0;
};

class PictureFolder : public PictureSource {
  public:
    // Starts the thread that scans and opens; returns at once.
    explicit PictureFolder(PictureFolderOptions options);
    // Stops the thread (after the file it is opening) and frees what is
    // still queued. Pictures handed out stay their holders'.
    ~PictureFolder() override;
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    FaceImage* Take() override;
    void Give(FaceImage* image) override;

    // Waits (at most timeoutMs) until the queue is full or nothing more can
    // be opened; true when it is so. For the headless renderer, whose clock
    // is not the wall clock.
    bool WaitReady(int timeoutMs);

    struct Status {
        bool scanned = false;            // the folder has been read
        bool readable = false;           // ...and could be: it exists and may be listed
        int32_t files = 0;               // files of a known type found
        int32_t opened = 0;              // different files opened
        int32_t handedOut = 0;           // different files given to faces
        std::vector<std::string> failed; // files that could not be opened, in the order met
    };
    Status GetStatus() const;
    const PictureFolderOptions& Options() const { return options; }
    // Pictures opened from now on are kept at most maxSide on the long side.
    void SetMaxSide(int32_t maxSide) { this->maxSide = maxSide; }

    // The endings the folder looks for: PictureFileSuffixes(), and the video
    // ones when video is on.
    static std::vector<std::string> Suffixes(bool video);
    // The file name endings of the video formats offered (mp4, mkv, ...).
    static const std::vector<std::string>& VideoSuffixes();

  private:
    struct Ready {
        std::string path;
        BITMAPINFOHEADER* dib = nullptr;
        TiledCopy tiled; // of dib
        MipLevels levels;
        PavoVideoStream* stream = nullptr;
        PavoVideoFrameReader* reader = nullptr;
    };
    void Run();
    void Scan();
    // The next file to open, or empty when there is none now (every good
    // file shown or queued); the lock is held.
    std::string NextPath();
    bool Open(const std::string& path, Ready& ready) const;
    static void Free(Ready& ready);

    const PictureFolderOptions options;
    std::atomic<int32_t> maxSide;
    mutable std::mutex lock;
    std::condition_variable wake;      // the worker: room in the queue, a file given back, stop
    std::condition_variable readyWake; // WaitReady: the queue grew or the worker rests
    std::vector<std::string> order;    // shuffled; bad files are taken out
    size_t cursor = 0;
    std::deque<Ready> queue;
    std::map<std::string, int> busy; // queued or handed out, with counts
    std::map<const FaceImage*, std::string> handedOut;
    std::set<std::string> good, everHandedOut, failed;
    std::mt19937_64 random;
    Status status;
    std::atomic<bool> stopping{false};
    bool resting = false; // the worker has nothing it can do until a picture comes back
    std::thread worker;
};
