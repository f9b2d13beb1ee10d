// The video decoder plugin's C interface: eight entry points that the program
// finds by name (dlsym) in libpavovideo.so at run time, and the records they
// fill. Nothing here names FFmpeg, so images/ can include it without linking it.
//
// A stream is the first video stream of a file; a frame reader delivers frame
// n of it as a packed DIB (BITMAPINFOHEADER, then bottom-up pixel rows, no
// colour table), owned by the reader and valid until its next delivery or its
// closing. Every call takes and gives null without harm; nothing throws.
#pragma once

#include <stdint.h>

struct BITMAPINFOHEADER; // render/dibtypes.h

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PavoVideoStream PavoVideoStream;
typedef struct PavoVideoFrameReader PavoVideoFrameReader;

// What the program reads of a stream. Frame n is due at n * dwScale / dwRate
// seconds; dwRate 0 means the rate is unknown.
typedef struct PavoVideoInfo {
    uint32_t fccType; // 'vids' (0x73646976)
    uint32_t dwScale;
    uint32_t dwRate;
    uint32_t dwLength; // frames; estimated from the duration when the file records no count
    int32_t width;     // size of the delivered frames
    int32_t height;
} PavoVideoInfo;

#define PAVOVIDEO_STREAMTYPE_VIDEO 0x73646976u // "vids" read as a little-endian word

// Once after loading, before any other call; 0 when the plugin cannot work.
typedef int32_t (*PavoVideoInitFn)(void);
// Once at exit, after every stream and reader is gone.
typedef void (*PavoVideoExitFn)(void);
// Opens the file's first video stream into *stream, or leaves *stream null.
// Returns 0 on success, a negative code otherwise.
typedef int32_t (*PavoVideoStreamOpenFromFileFn)(PavoVideoStream** stream, const char* fileName);
// A frame reader for the stream. wanted null gives the default format (32-bit
// BGRA, the fourth byte 255, at the stream's size); otherwise biBitCount 24 or
// 32 and, when biWidth and biHeight are non-zero, that size. Null on failure,
// including a stream whose first frame cannot be decoded.
typedef PavoVideoFrameReader* (*PavoVideoGetFrameOpenFn)(PavoVideoStream* stream,
                                                         const struct BITMAPINFOHEADER* wanted);
// Copies min(size, sizeof(PavoVideoInfo)) bytes of the stream's information;
// returns 0, or a negative code for a null stream or record.
typedef int32_t (*PavoVideoStreamInfoFn)(PavoVideoStream* stream, PavoVideoInfo* info, int32_t size);
// Frame n (from 0) as a packed DIB, or null when it cannot be delivered.
typedef const struct BITMAPINFOHEADER* (*PavoVideoGetFrameFn)(PavoVideoFrameReader* reader, int32_t frame);
typedef int32_t (*PavoVideoGetFrameCloseFn)(PavoVideoFrameReader* reader);
// Drops the caller's reference; a frame reader holds one of its own, so the
// two may be given back in either order. Returns the references left.
typedef uint32_t (*PavoVideoStreamReleaseFn)(PavoVideoStream* stream);

// The encoder: frames of the headless renderer written straight into a video
// file. The container follows the file name's extension (.mp4, .mkv, .webm,
// ...); the codec is the first of H.264, VP9, VP8, AV1 and MPEG-4 that this
// FFmpeg has an encoder for and the container takes.
typedef struct PavoVideoEncoder PavoVideoEncoder;

typedef struct PavoVideoEncoderSettings {
    int32_t width, height;    // of the frames handed in; an odd side loses its last column or row
    int32_t rateNum, rateDen; // frames per second as a fraction (200/3)
    int32_t crf;              // the codec's constant-rate factor; -1: its default for good quality
    int32_t quality;          // 1 to 100 (100 best) mapped onto the codec's scale; 0: not given
    char codec[32];           // filled by the open: the encoder chosen
} PavoVideoEncoderSettings;

// Creates fileName (a plain file: never read as a URL or protocol) and
// prepares the stream; null with a one-line reason in error on failure.
typedef PavoVideoEncoder* (*PavoVideoEncoderOpenFn)(const char* fileName, PavoVideoEncoderSettings* settings,
                                                    char* error, int32_t errorSize);
// One frame of 32-bit pixels (blue, green, red, unused), rows stride bytes
// apart, bottom row first in memory. 0, or negative with the reason in error.
typedef int32_t (*PavoVideoEncoderWriteFn)(PavoVideoEncoder* encoder, const void* bits, int32_t stride,
                                           char* error, int32_t errorSize);
// Flushes the codec, finishes the file and frees the encoder (also after a
// failure). 0 when the file is complete.
typedef int32_t (*PavoVideoEncoderCloseFn)(PavoVideoEncoder* encoder, char* error, int32_t errorSize);

#define PAVOVIDEO_LIBRARY_NAME "libpavovideo.so"

#ifdef PAVOVIDEO_BUILDING
#define PAVOVIDEO_EXPORT __attribute__((visibility("default")))
PAVOVIDEO_EXPORT int32_t PavoVideoInit(void);
PAVOVIDEO_EXPORT void PavoVideoExit(void);
PAVOVIDEO_EXPORT int32_t PavoVideoStreamOpenFromFile(PavoVideoStream** stream, const char* fileName);
PAVOVIDEO_EXPORT PavoVideoFrameReader* PavoVideoGetFrameOpen(PavoVideoStream* stream,
                                                             const struct BITMAPINFOHEADER* wanted);
PAVOVIDEO_EXPORT int32_t PavoVideoStreamInfo(PavoVideoStream* stream, PavoVideoInfo* info, int32_t size);
PAVOVIDEO_EXPORT const struct BITMAPINFOHEADER* PavoVideoGetFrame(PavoVideoFrameReader* reader,
                                                                  int32_t frame);
PAVOVIDEO_EXPORT int32_t PavoVideoGetFrameClose(PavoVideoFrameReader* reader);
PAVOVIDEO_EXPORT uint32_t PavoVideoStreamRelease(PavoVideoStream* stream);
PAVOVIDEO_EXPORT PavoVideoEncoder* PavoVideoEncoderOpen(const char* fileName,
                                                        PavoVideoEncoderSettings* settings, char* error,
                                                        int32_t errorSize);
PAVOVIDEO_EXPORT int32_t PavoVideoEncoderWrite(PavoVideoEncoder* encoder, const void* bits, int32_t stride,
                                               char* error, int32_t errorSize);
PAVOVIDEO_EXPORT int32_t PavoVideoEncoderClose(PavoVideoEncoder* encoder, char* error, int32_t errorSize);
#endif

#ifdef __cplusplus
}

// The eight entry points as the program holds them, and their names in the
// library. Filled by dlsym in images/videoimage.cpp; tests may fill it with
// stand-ins.
struct PavoVideoEntryPoints {
    PavoVideoInitFn init = nullptr;
    PavoVideoExitFn exit = nullptr;
    PavoVideoStreamOpenFromFileFn streamOpenFromFile = nullptr;
    PavoVideoGetFrameOpenFn getFrameOpen = nullptr;
    PavoVideoStreamInfoFn streamInfo = nullptr;
    PavoVideoGetFrameFn getFrame = nullptr;
    PavoVideoGetFrameCloseFn getFrameClose = nullptr;
    PavoVideoStreamReleaseFn streamRelease = nullptr;
};

inline constexpr const char* PavoVideoEntryPointNames[8] = {
    "PavoVideoInit",       "PavoVideoExit",     "PavoVideoStreamOpenFromFile", "PavoVideoGetFrameOpen",
    "PavoVideoStreamInfo", "PavoVideoGetFrame", "PavoVideoGetFrameClose",      "PavoVideoStreamRelease",
};

// The encoder's entry points, looked up separately: a program that only
// decodes never needs them.
struct PavoVideoEncoderEntryPoints {
    PavoVideoEncoderOpenFn open = nullptr;
    PavoVideoEncoderWriteFn write = nullptr;
    PavoVideoEncoderCloseFn close = nullptr;
};

template <typename Lookup>
bool ResolvePavoVideoEncoderEntryPoints(Lookup lookup, PavoVideoEncoderEntryPoints& entries) {
    entries.open = reinterpret_cast<PavoVideoEncoderOpenFn>(lookup("PavoVideoEncoderOpen"));
    entries.write = reinterpret_cast<PavoVideoEncoderWriteFn>(lookup("PavoVideoEncoderWrite"));
    entries.close = reinterpret_cast<PavoVideoEncoderCloseFn>(lookup("PavoVideoEncoderClose"));
    if (entries.open && entries.write && entries.close) return true;
    entries = {};
    return false;
}

// Fills entries through lookup (name -> address, dlsym on the plugin); false,
// leaving entries empty, when any entry point is missing.
template <typename Lookup> bool ResolvePavoVideoEntryPoints(Lookup lookup, PavoVideoEntryPoints& entries) {
    void* found[8];
    for (int i = 0; i < 8; ++i)
        if (!(found[i] = lookup(PavoVideoEntryPointNames[i]))) {
            entries = {};
            return false;
        }
    entries.init = reinterpret_cast<PavoVideoInitFn>(found[0]);
    entries.exit = reinterpret_cast<PavoVideoExitFn>(found[1]);
    entries.streamOpenFromFile = reinterpret_cast<PavoVideoStreamOpenFromFileFn>(found[2]);
    entries.getFrameOpen = reinterpret_cast<PavoVideoGetFrameOpenFn>(found[3]);
    entries.streamInfo = reinterpret_cast<PavoVideoStreamInfoFn>(found[4]);
    entries.getFrame = reinterpret_cast<PavoVideoGetFrameFn>(found[5]);
    entries.getFrameClose = reinterpret_cast<PavoVideoGetFrameCloseFn>(found[6]);
    entries.streamRelease = reinterpret_cast<PavoVideoStreamReleaseFn>(found[7]);
    return true;
}
#endif
