// Face images from the picture formats people keep their photos in (PNG,
// JPEG, WebP, GIF). The decoding is the application's: it installs a decoder
// (the desktop layer's image reader), so this folder stays plain C++.
#pragma once

#include "images/dib.h" // OpenPictureFile
#include "images/faceimage.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pictures are scaled down, smoothly, to at most this many pixels on their
// long side when they are decoded: a large photo then costs little memory
// and samples without shimmer on a cube face.
inline constexpr int MaxPictureSide = 2048;
// Pictures that say they hold more pixels than this (16384 x 8192; the
// largest camera photos are below it) are refused before anything is
// decoded: a decoder may have to hold the whole picture, whatever size it
// delivers (a progressive JPEG does), and a few hundred bytes can claim
// 30000 x 30000.
inline constexpr int64_t MaxStoredPicturePixels = int64_t(1) << 27;
// What a decoder may hold for one picture, counted before it starts: the
// decoded pixels at the size asked for, and for a progressive JPEG the
// coefficients of the whole picture (2 bytes a sample, whatever the scale).
// 160 MiB keeps a 4000 x 4000 16-bit PNG (122 MiB) and 6000 x 4000
// progressive photos, and refuses the 0.3 to 0.8 GB of a 16384 x 8192
// progressive JPEG.
inline constexpr int64_t PictureDecodeBudget = int64_t(160) << 20;
// A decode that has used this much of its thread's time (or waited this
// long in all) is given up: a picture of a few hundred kilobytes can repeat
// its scans thousands of times. Real photos take well under a second.
inline constexpr int PictureCpuLimitMs = 4000;
inline constexpr int PictureWallLimitMs = 30000;

// One picture to decode. The file is already open (fd, a regular file, at
// offset 0): a decoder reads it from there and never opens the name again,
// so what was checked is what is read, and names are bytes, whatever their
// encoding.
struct PictureRequest {
    int fd = -1;
    const char* fileName = ""; // for messages and tests only
    int maxSide = MaxPictureSide;
    // Pictures below this on both sides are not wanted (thumbnails).
    int minSide = 0;
    // Set by another thread: the decode stops reading and gives nothing.
    const std::atomic<bool>* cancel = nullptr;
    int cpuLimitMs = PictureCpuLimitMs;
    int wallLimitMs = PictureWallLimitMs;
};

enum class PictureOutcome : uint8_t {
    kDecoded,
    kUnreadable, // not a picture the decoder reads, or broken
    kTooSmall,   // below minSide on both sides: skipped, not a failure
    kOverBudget, // would need more than PictureDecodeBudget or MaxStoredPicturePixels
    kTimedOut,   // not read within the time limits
    kCancelled,
};

// Decodes the picture into a packed DIB made by NewRgb32Dib (images/dib.h),
// upright and bottom-up, at most maxSide on its long side; null (and why in
// *outcome) when it cannot. It may be called from more than one thread at
// once.
using PictureDecoder = BITMAPINFOHEADER* (*)(const PictureRequest& request, PictureOutcome* outcome);
// Null removes the decoder; without one no picture opens. suffixes: the file
// name endings, lower case without the dot, of the formats it reads (what a
// picture folder looks for). Safe while other threads decode.
void SetPictureDecoder(PictureDecoder decoder, std::vector<std::string> suffixes = {});
PictureDecoder GetPictureDecoder();
// The endings of every picture file a face opens: "bmp", "dib" and the
// decoder's.
std::vector<std::string> PictureFileSuffixes();

// The installed decoder over an opened file (OpenPictureFile); null without
// one. *outcome may be null.
BITMAPINFOHEADER* DecodePictureFile(const PictureRequest& request, PictureOutcome* outcome = nullptr);

// The named file opened (OpenPictureFile) and decoded by decoder at most
// MaxPictureSide on its long side; null when either fails.
BITMAPINFOHEADER* DecodeNamedPicture(PictureDecoder decoder, const char* fileName);

// The shared image named name, or a new one from the decoder; null when
// there is no decoder, the name is not a regular file or it does not decode.
// Callers try it after the bitmap reader and the video opener.
FaceImage* OpenPictureImage(std::string_view name);
