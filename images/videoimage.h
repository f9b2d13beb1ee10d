// Video faces: a face image whose picture is the video frame due now on the
// shared wall clock. Frames come from the decoder plugin (libpavovideo.so
// beside the executable), loaded at start-up only when the profile asks for
// it; without it no video opens and everything else runs as before. Plain
// C++: the plugin is reached through dlopen, never linked.
#pragma once

#include "images/faceimage.h"
#include "video/pavovideo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Once at start-up with the profile's "General" "584912" (default 0): when
// non-zero, loads the plugin from the executable's folder and, when all its
// entry points are there, makes video available. Always returns 1.
int32_t LoadVideoSupport(int32_t enabled);
// The plugin from the executable's folder (never from a search path, which
// could hand us somebody else's library of that name), loaded on the first
// call and kept; null when it is not there. The encoder of pavocube-render
// comes from here too.
void* OpenVideoPlugin();
// At exit, after every image is gone: shuts the plugin down (it stays loaded;
// while a gone image's thread still decodes, it is left up for it).
void UnloadVideoSupport();
// 1 when video files can be opened (the dialog offers them only then).
int32_t IsVideoAvailable();
// The shared image named name, or a new video image on the file's first
// video stream; null when video is not available or the file has no
// decodable video stream. Callers try it after OpenBitmapImage.
FaceImage* OpenVideoImage(std::string_view name);

// The two halves of OpenVideoImage for a thread that opens files ahead of the
// drawing thread: the stream and frame reader of the file, frames at most
// maxSide on the long side (true), touching no image; then, on the drawing
// thread, a new video image over them (null when it cannot be had; they are
// given back then). Opened ones not wanted are closed with CloseVideoFile.
bool OpenVideoFile(const std::string& fileName, int maxSide, PavoVideoStream** stream,
                   PavoVideoFrameReader** reader);
// The same for a file opened by OpenPictureFile (images/dib.h),
// which the caller closes afterwards (the stream keeps a descriptor of its
// own).
bool OpenVideoDescriptor(int fd, int maxSide, PavoVideoStream** stream, PavoVideoFrameReader** reader);
FaceImage* AdoptVideoFile(std::string name, PavoVideoStream* stream, PavoVideoFrameReader* reader);
void CloseVideoFile(PavoVideoStream* stream, PavoVideoFrameReader* reader);

// Makes video available through these entry points (copied) as if the plugin
// had been loaded, calling its init; null makes it unavailable. This is what
// LoadVideoSupport does with the plugin's own; tests hand in stand-ins.
void InstallVideoEntryPoints(const PavoVideoEntryPoints* entries);

// The clock reading that every video counts its frames from: that of the
// first SetTime of any video image in the run, 0 before it.
uint32_t VideoStartTime();

// Waits until every video image has the frame last asked of it (and every
// closed one has given its reader back), then puts those frames up, as the
// next SetTime would. For the headless renderer and tests, which want the
// frame due at each tick, not the newest one decoded in time.
void WaitForVideoFrames();

struct VideoDecoder; // the state an image shares with its decoding thread

// A video face. Frames are decoded on a thread of the image's own, so that
// however much a frame costs, drawing and input never wait for it: SetTime
// asks for the frame due and puts up the newest one decoded; GetDib shows
// it. The image's first frame is decoded when it opens. Pictures larger than
// MaxPictureSide on a side are delivered shrunk to it.
class VideoImage : public FaceImage {
  public:
    // Takes over one reference to stream and the frame reader; reads the
    // stream's information and decodes frame 0. Start must follow.
    VideoImage(std::string name, PavoVideoStream* stream, PavoVideoFrameReader* frameReader);
    // Returns at once: a decode under way finishes on the image's thread,
    // which then gives the reader and stream back.
    ~VideoImage() override;

    // Starts the decoding thread; false when no thread can be had.
    bool Start();

    // The newest frame put up by SetTime: the one due, or the last one
    // decoded before it while it is still on its way; the logo when the
    // frame could not be delivered or the stream is empty. Frames change
    // too often to keep halvings or a tiled copy of them: GetPicture gives
    // the frame itself (the logo's while the logo stands in).
    const BITMAPINFOHEADER* GetDib() override;
    // Picks the frame due at now and, when it changes, asks the thread for
    // it; puts up a frame the thread has finished since.
    void SetTime(uint32_t now) override;
    // Puts up the frame the thread finished last, if it has not been yet.
    void TakeDecodedFrame();

    PavoVideoInfo streamInfo{};
    int32_t frameIndex = -1; // the frame due now; -1 after opening
    int32_t shownIndex = -1; // the frame GetDib shows; -1: none (the logo)
    double framesPerMs = 0;  // dwRate / (dwScale x 1000), 0 for an unknown rate

  private:
    std::shared_ptr<VideoDecoder> decoder;
    std::vector<uint8_t> shown; // the DIB GetDib gives, a copy of the reader's
};
