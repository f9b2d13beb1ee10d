// The tiled copy of a still picture (render/tiledimage.h): made once when
// the picture is final, kept beside its packed DIB for as long as the DIB
// lives (FreeDib drops it), and found again by the DIB when a face is drawn.
// Any picture that no longer changes can have one (the built-in logo, every
// bitmap file, each smaller level made from a picture); pictures rewritten
// in place, like video frames, must not. Safe from any thread.
#pragma once

#include "render/dibtypes.h"

struct PlumeTiledImage;

// Makes the copy unless dib has one; pictures the copy cannot stand in for
// exactly keep none and are drawn from their own rows.
void AttachTiledCopy(const BITMAPINFOHEADER* dib);
// The copy of dib, or null.
const PlumeTiledImage* TiledCopyOf(const BITMAPINFOHEADER* dib);
// Frees the copy of dib, if any.
void DetachTiledCopy(const BITMAPINFOHEADER* dib);
