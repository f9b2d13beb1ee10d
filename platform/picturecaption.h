// Captions of folder pictures: the text (the file name, or the date the
// photo was taken from its EXIF DateTimeOriginal, else the file's date),
// written along the picture's lower edge; and the EXIF orientation rule the
// HEIF reader shares.
#pragma once

#include "render/dibtypes.h"

#include <QImage>

#include <string>

// mode 1: the file's name without its folder; 2: the date the photo was
// taken as YYYY-MM-DD (EXIF DateTimeOriginal of a JPEG or HEIF file, else
// the file's modification date in local time); anything else, or a file
// that cannot be found: "".
std::string PictureCaptionText(const char* fileName, int mode);

// The DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") and the orientation (1 to 8,
// 1 when unset) of a bare EXIF TIFF structure, as libexif reads them.
std::string ExifDateTaken(const std::string& tiff);
int ExifOrientation(const std::string& tiff);
// The picture turned and mirrored as EXIF orientation asks to show it.
QImage OrientedByExif(const QImage& image, int orientation);

// The caption of fileName written into the picture (the PictureCaptioner the
// desktop layer installs): a dark band along the lower edge of the part a
// face shows (fit 1: the centred square) with the text in it, sized to that
// part. Returns the picture to use: dib, or a 32-bit copy replacing it.
// Without a Qt application (no fonts) the picture stays as it is.
BITMAPINFOHEADER* CaptionPicture(BITMAPINFOHEADER* dib, const char* fileName, int mode, int fit);
