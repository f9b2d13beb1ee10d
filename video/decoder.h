// The plugin's inside: a stream is an opened container with its first video
// stream picked out; a frame reader is a decoder and scaler on it that turns
// frame numbers into packed DIBs. Only the plugin's own files include this.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "video/pavovideo.h"

#include <cstdint>
#include <string>

struct PavoVideoStream {
    uint32_t refs = 1; // the opener's, plus one per frame reader
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    PavoVideoInfo info{};
    AVRational frameRate{0, 1}; // frames per second; num 0 when the file does not say
    // A file must not keep a call busy for ever: every open and every frame
    // request runs against this monotonic deadline (microseconds, 0 = none),
    // which both FFmpeg's interrupt callback and our own loops consult.
    int64_t deadline = 0;
    // The reader whose position the demuxer holds; any other must seek first.
    const PavoVideoFrameReader* demuxOwner = nullptr;
    bool demuxRead = false;  // packets have been taken since opening: a new reader must seek to the start
    std::string url;         // "file:" and the file's name: the one thing the demuxer may open
    bool fileOpened = false; // it has been: nothing more may be
};

// Limits on what a file may ask of us. A single frame request may take this
// long before it gives up (decoding forward from a key frame of a long group
// of pictures is the slow case); opening a file may take the same.
inline constexpr int64_t kCallBudgetMicroseconds = 10'000'000;
// Pictures larger than this are refused rather than allocated: 8192 x 8192
// BGRA is already 256 MB.
inline constexpr int64_t kMaxPixels = int64_t(8192) * 8192;
inline constexpr int kMaxSide = 16384;

void StartDeadline(PavoVideoStream& stream);
bool DeadlinePassed(const PavoVideoStream& stream);
// Puts the demuxer back at the stream's first packet; false if it cannot.
bool SeekToStart(PavoVideoStream& stream);
void ReleaseStream(PavoVideoStream* stream);

PavoVideoFrameReader* OpenFrameReader(PavoVideoStream* stream, const BITMAPINFOHEADER* wanted);
const BITMAPINFOHEADER* ReadFrame(PavoVideoFrameReader* reader, int32_t frame);
void CloseFrameReader(PavoVideoFrameReader* reader);
