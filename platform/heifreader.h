// HEIC and AVIF pictures (what phones save) through libheif, with its HEVC
// and AV1 decoders: the picture reader's way in for the HEIF family, which
// Qt's image readers do not know.
#pragma once

#include "images/picturedecoder.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>

// Whether the first bytes of a file (a few dozen will do) start a HEIF
// file libheif reads.
bool IsHeifData(const void* data, size_t size);
bool IsHeifFile(const char* fileName);

// HEIF files are read whole before decoding; larger ones are refused.
inline constexpr int64_t MaxHeifFileBytes = int64_t(64) << 20;

// The primary picture of the HEIF file in bytes, upright: the file's own
// turns and mirrors (irot, imir) as libheif applies them, or, in a file that
// has none, the EXIF orientation its writer left instead. A null image, and
// why in *outcome, when it cannot be read, it is below minSide on both
// sides, or it would hold more than MaxStoredPicturePixels pixels or
// PictureDecodeBudget bytes (the file, the decoded planes and the picture).
// The picture is libheif's own plane, not a copy of it.
QImage DecodeHeif(const std::string& bytes, int minSide, PictureOutcome* outcome);

// The file's EXIF block as a bare TIFF structure (from its byte-order mark
// on), or empty; from the bytes of the file, or from the named file.
std::string HeifExif(const std::string& bytes);
std::string ReadHeifExif(const char* fileName);
