// Video faces: a face image whose picture is the video frame due now on the
// shared wall clock. Frames come from the decoder plugin (libpavovideo.so
// beside the executable), loaded at start-up only when the profile asks for
// it; without it no video opens and everything else runs as before. Plain
// C++: the plugin is reached through dlopen, never linked.
#pragma once

#include "images/faceimage.h"
#include "video/pavovideo.h"

#include <cstdint>
#include <string_view>

// Once at start-up with the profile's "General" "584912" (default 0): when
// non-zero, loads the plugin from the executable's folder and, when all its
// entry points are there, makes video available. Always returns 1.
int32_t LoadVideoSupport(int32_t enabled);
// The plugin from the executable's folder (never from a search path, which
// could hand us somebody else's library of that name), loaded on the first
// call and kept; null when it is not there. The encoder of pavocube-render
// comes from here too.
void* OpenVideoPlugin();
// At exit, after every image is gone: shuts the plugin down (it stays loaded).
void UnloadVideoSupport();
// 1 when video files can be opened (the dialog offers them only then).
int32_t IsVideoAvailable();
// The shared image named name, or a new video image on the file's first
// video stream; null when video is not available or the file has no
// decodable video stream. Callers try it after OpenBitmapImage.
FaceImage* OpenVideoImage(std::string_view name);

// Makes video available through these entry points (copied) as if the plugin
// had been loaded, calling its init; null makes it unavailable. This is what
// LoadVideoSupport does with the plugin's own; tests hand in stand-ins.
void InstallVideoEntryPoints(const PavoVideoEntryPoints* entries);

// The clock reading that every video counts its frames from: that of the
// first SetTime of any video image in the run, 0 before it.
uint32_t VideoStartTime();

class VideoImage : public FaceImage {
  public:
    // Takes over one reference to stream and the frame reader; reads the
    // stream's information.
    VideoImage(std::string name, PavoVideoStream* stream, PavoVideoFrameReader* frameReader);
    ~VideoImage() override;

    // The frame due at the last SetTime, decoded now if it has not been yet;
    // the logo when the reader has nothing for it or the stream is empty.
    const BITMAPINFOHEADER* GetDib() override;
    // Picks the frame due at now; decodes nothing.
    void SetTime(uint32_t now) override;

    PavoVideoInfo streamInfo{};
    PavoVideoStream* stream = nullptr;
    PavoVideoFrameReader* frameReader = nullptr;
    const BITMAPINFOHEADER* currentFrame = nullptr; // owned by the reader, valid until its next delivery
    int32_t frameIndex = -1;                        // the frame due now; -1 after opening
    double framesPerMs = 0;                         // dwRate / (dwScale x 1000), 0 for an unknown rate
};
