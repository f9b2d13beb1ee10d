// The picture decoder the application installs for face images: Qt's image
// reader, for PNG, JPEG, WebP, GIF, SVG and whatever else its plug-ins read,
// and libheif for HEIC and AVIF.
#pragma once

#include "render/dibtypes.h"

class QImage;

// Installs ReadPictureAtMost as the face images' picture decoder
// (SetPictureDecoder), with the endings of every format Qt's reader knows
// and of the HEIF family, and CaptionPicture as the folder's captioner.
void InstallPictureReader();

// The file's picture (the first frame of an animation) turned upright by its
// EXIF orientation (a HEIF file: by its own transforms), scaled down
// smoothly to at most MaxPictureSide on its long side (a drawing, SVG, is
// drawn at that size), composited over black, as a 32-bit bottom-up packed
// DIB; null when it cannot be read or claims more than
// MaxStoredPicturePixels.
BITMAPINFOHEADER* ReadPicture(const char* fileName);
// The same at most maxSide on the long side. Safe from any thread.
BITMAPINFOHEADER* ReadPictureAtMost(const char* fileName, int maxSide);

// The picture as a 32-bit bottom-up packed DIB (its fourth bytes 0), composited
// over black; null without memory.
BITMAPINFOHEADER* DibOfImage(QImage image);
