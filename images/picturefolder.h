// A picture folder: the faces' pictures from one folder and its subfolders,
// in a shuffled order that differs from run to run. A thread of its own
// finds the files and opens a few pictures ahead of demand, already shrunk
// to what a face can show and with their halvings made, so the drawing
// thread never waits for a disk or a decoder; it only takes what is ready.
// Memory stays bounded whatever the folder holds: the pictures on faces and
// at most `ahead` more. Files that cannot be opened (broken, deleted while
// running, too costly to decode) and subfolders that cannot be read are
// skipped and listed; thumbnails, dot files and copies of a file are never
// shown.
#pragma once

#include "images/faceimage.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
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
    // pictures (when it has none, one already on a face); null when nothing
    // is ready yet.
    virtual FaceImage* Take() = 0;
    // Gives back a picture from Take (null is ignored).
    virtual void Give(FaceImage* image) = 0;
};

struct PictureFolderOptions {
    std::string folder;
    // Pictures are kept at most this many texels on the long side.
    int32_t maxSide = 2048;
    // Pictures below this on both sides (thumbnails, icons) are not shown.
    int32_t minSide = 128;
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
    // Frees what is queued and stops the thread, without waiting for a file
    // it is reading: a worker in the middle of a scan or a decode is left to
    // end on its own (the decode is cut at its next read) and drops what it
    // made. Pictures handed out stay their holders'.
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
        bool scanned = false;  // the folder has been read
        bool readable = false; // ...and could be: it exists and may be listed
        // Files of a known type found (each file once, however many links
        // or names lead to it), less those found to be skipped.
        int32_t files = 0;
        int32_t opened = 0;    // different files opened
        int32_t handedOut = 0; // different files given to faces
        // Files not shown and not failed: below minSide, or the same content
        // as a file found before.
        int32_t skipped = 0;
        std::vector<std::string> failed;        // files that could not be opened, in the order met
        std::vector<std::string> failedFolders; // subfolders that could not be read
    };
    Status GetStatus() const;
    const PictureFolderOptions& Options() const;
    // Pictures opened from now on are kept at most maxSide on the long side.
    void SetMaxSide(int32_t maxSide);

    // The endings the folder looks for: PictureFileSuffixes(), and the video
    // ones when video is on.
    static std::vector<std::string> Suffixes(bool video);
    // The file name endings of the video formats offered (mp4, mkv, ...).
    static const std::vector<std::string>& VideoSuffixes();

  private:
    struct Shared; // the worker's state, kept alive by the worker while it runs
    struct Held {
        std::string path;
        int holders = 0;       // faces showing it
        uint64_t lastUsed = 0; // when it was last handed out
    };
    std::shared_ptr<Shared> shared;
    // The drawing thread's own: every picture on a face, with its holders.
    std::map<FaceImage*, Held> handedOut;
    uint64_t takes = 0;
    std::thread worker;
};

// Folders destroyed while their worker was reading leave it to end on its
// own. Waits at most timeoutMs until none is left; true when none is. The
// program ends without running its static destructors while one still
// runs (they would pull the decoder's libraries away from under it).
bool PictureWorkersEnded(int timeoutMs);
