// HEIC and AVIF pictures (what phones save) through libheif, with its HEVC
// and AV1 decoders: the picture reader's way in for the HEIF family, which
// Qt's image readers do not know.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

// Whether the file starts as a HEIF file libheif reads (HEIC, AVIF, ...).
bool IsHeifFile(const char* fileName);

// The primary picture, upright: the file's own turns and mirrors (irot,
// imir) as libheif applies them, or, in a file that has none, the EXIF
// orientation its writer left instead. Null when it cannot be read or says
// it holds more than maxPixels pixels.
QImage ReadHeifPicture(const char* fileName, int64_t maxPixels);

// The file's EXIF block as a bare TIFF structure (from its byte-order
// mark on), or empty.
std::string ReadHeifExif(const char* fileName);
