// The program-wide tables the surfaces and the renderer share: brightness
// rows, the blend table of transparent fills, the 256-colour palette every
// 8-bit surface shows, and the colour table of the current palettised fill.
#pragma once

#include "render/dibtypes.h"

#include <cstdint>

// 101 rows of 256 bytes: row k maps j to trunc(j * k/100). The block has one
// row to spare (0x6600 bytes) as it always had; rows 0..100 are read.
inline constexpr uint32_t kBrightnessTableBytes = 0x6600;
extern uint8_t* BrightnessTable;

// 256 rows of 512 signed bytes; row a, difference s (-255..255) at byte
// 256 + s holds a*s/255 rounded half away from zero. Null until the first
// transparent surface is created. Made as the program always made it; the
// renderer's transparent fills compute with tables of their own
// (render/blendtables.h), and nothing in the program reads this one.
extern int8_t* BlendTable;

// The renderer's default palette with every entry marked PC_NOCOLLAPSE.
extern LOGPALETTE SharedPalette;

// Rebuilt by each SetBitmapFill of a palettised image; the fill copies it
// before returning, so the next call may overwrite it.
extern RGBQUAD ScaledColourTable[256];

// Installs the renderer's memory handlers, makes the calling thread's drawing
// state and binds it (the thread that draws the program's frames), takes the
// band threads from the profile ("General" "Threads"), builds
// BrightnessTable and SharedPalette. Returns 1, or 0 when the brightness rows
// cannot be had. FreeRenderGlobals ends the drawing state too.
int InitRenderGlobals();
void FreeRenderGlobals();

// Builds BlendTable unless it exists; 0 when there is no memory for it.
int BuildBlendTable();
