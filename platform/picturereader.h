// The picture decoder the application installs for face images: Qt's image
// reader, for PNG, JPEG, WebP, GIF and whatever else its plug-ins read.
#pragma once

#include "images/picturedecoder.h"
#include "render/dibtypes.h"

// Installs DecodePicture as the face images' picture decoder
// (SetPictureDecoder), with the endings of every format Qt's reader knows.
void InstallPictureReader();

// The picture of the opened file (the first frame of an animation) turned
// upright by its EXIF orientation, decoded at (or scaled down smoothly to)
// at most maxSide on its long side, composited over black, as a 32-bit
// bottom-up packed DIB. Null, and why in *outcome, when Qt cannot read it,
// it is below minSide on both sides, it would cost more than
// PictureDecodeBudget or MaxStoredPicturePixels, or it is not read within
// the request's limits or before its cancel flag is set. Reads only from
// request.fd. Safe from any thread.
BITMAPINFOHEADER* DecodePicture(const PictureRequest& request, PictureOutcome* outcome);
// The named file at most MaxPictureSide on its long side (opened with
// OpenPictureFile); null when it cannot be read.
BITMAPINFOHEADER* ReadPicture(const char* fileName);
