// The picture decoder the application installs for face images: Qt's image
// reader, for PNG, JPEG, WebP, GIF and whatever else its plug-ins read.
#pragma once

#include "render/dibtypes.h"

// Installs ReadPicture as the face images' picture decoder (SetPictureDecoder).
void InstallPictureReader();

// The file's picture (the first frame of an animation) turned upright by its
// EXIF orientation, scaled down smoothly to at most MaxPictureSide on its
// long side, composited over black, as a 32-bit bottom-up packed DIB; null
// when Qt cannot read it or it claims more than MaxStoredPicturePixels.
BITMAPINFOHEADER* ReadPicture(const char* fileName);
