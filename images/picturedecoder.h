// Face images from the picture formats people keep their photos in (PNG,
// JPEG, WebP, GIF). The decoding is the application's: it installs a decoder
// (the desktop layer's image reader), so this folder stays plain C++.
#pragma once

#include "images/faceimage.h"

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

// Decodes the file into a packed DIB made by NewRgb32Dib (images/dib.h),
// upright and bottom-up, at most maxSide on its long side; null when it
// cannot. It may be called from more than one thread at once.
using PictureDecoder = BITMAPINFOHEADER* (*)(const char* fileName, int maxSide);
// Null removes the decoder; without one no picture opens. suffixes: the file
// name endings, lower case without the dot, of the formats it reads (what a
// picture folder looks for).
void SetPictureDecoder(PictureDecoder decoder, std::vector<std::string> suffixes = {});
PictureDecoder GetPictureDecoder();
// The endings of every picture file a face opens: "bmp", "dib" and the
// decoder's.
std::vector<std::string> PictureFileSuffixes();

// The shared image named name, or a new one from the decoder; null when
// there is no decoder, the name is not a regular file or it does not decode.
// Callers try it after the bitmap reader and the video opener.
FaceImage* OpenPictureImage(std::string_view name);

// Writes a caption into a picture the folder opened: what mode names (1 the
// file name, 2 the date the photo was taken) along its lower edge, within the
// part a face shows (fit 1: the centred square). Takes dib and returns the
// picture to use (dib itself, or a 32-bit copy that replaces it); the
// desktop layer installs it, as it has the fonts. Safe from any thread.
using PictureCaptioner = BITMAPINFOHEADER* (*)(BITMAPINFOHEADER* dib, const char* fileName, int mode,
                                               int fit);
void SetPictureCaptioner(PictureCaptioner captioner);
PictureCaptioner GetPictureCaptioner();
