// The picture decoder the application installs for face images: Qt's image
// reader, for PNG, JPEG, WebP, GIF and whatever else its plug-ins read.
#pragma once

#include "render/dibtypes.h"

// Installs ReadPictureAtMost as the face images' picture decoder
// (SetPictureDecoder), with the endings of every format Qt's reader knows.
void InstallPictureReader();

// The file's picture (the first frame of an animation) turned upright by its
// EXIF orientation, scaled down smoothly to at most MaxPictureSide on its
// long side, composited over black, as a 32-bit bottom-up packed DIB; null
// when Qt cannot read it or it claims more than MaxStoredPicturePixels.
BITMAPINFOHEADER* ReadPicture(const char* fileName);
// The same at most maxSide on the long side. Safe from any thread.
BITMAPINFOHEADER* ReadPictureAtMost(const char* fileName, int maxSide);
