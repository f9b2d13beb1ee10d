// The program-wide render tables: built once, then only read.
#include "surface/renderglobals.h"

#include "render/plume.h"
#include "settings/profile.h"

#include <cstdlib>
#include <cstring>

uint8_t* BrightnessTable = nullptr;
int8_t* BlendTable = nullptr;
LOGPALETTE SharedPalette{};
RGBQUAD ScaledColourTable[256]{};

namespace {

// The drawing state of the thread that set the tables up, which draws the
// program's frames; band workers and other threads that draw have their own.
PlumeState* DrawingState = nullptr;

// The renderer's overflow storage: sizes are rounded up to whole 32-bit words.
void* AllocateRenderMemory(uint32_t size) {
    return std::malloc((static_cast<size_t>(size) + 3) & ~size_t{3});
}
void ReleaseRenderMemory(void* block) {
    std::free(block);
}

void FillBrightnessTable(uint8_t* table) {
    for (int k = 0; k <= 100; ++k) {
        const double f = k * 0.01; // 0.29 sits just below itself: row 29 maps 100 to 28
        for (int j = 0; j < 256; ++j)
            table[k * 256 + j] = static_cast<uint8_t>(static_cast<int>(j * f));
    }
}

} // namespace

int InitRenderGlobals() {
    PlumeSetMemoryHandlers(AllocateRenderMemory, ReleaseRenderMemory);
    if (!DrawingState) {
        DrawingState = PlumeCreateState();
        PlumeBindState(DrawingState);
    }
    // Frames in bands over threads: 0 as many as the frame rate needs, 1 none.
    PlumeSetBandThreads(GetProfileInt("General", "Threads", 0));
    if (!BrightnessTable) {
        BrightnessTable = static_cast<uint8_t*>(std::calloc(1, kBrightnessTableBytes));
        if (!BrightnessTable) return 0;
        FillBrightnessTable(BrightnessTable);
    }
    SharedPalette.palVersion = 0x300;
    SharedPalette.palNumEntries = 256;
    if (const LOGPALETTE* def = PlumeGetDefaultPalette(0)) {
        for (int i = 0; i < 256; ++i) {
            const PALETTEENTRY& e = def->palPalEntry[i];
            SharedPalette.palPalEntry[i] = {e.peRed, e.peGreen, e.peBlue, PC_NOCOLLAPSE};
        }
    }
    return 1;
}

void FreeRenderGlobals() {
    std::free(BrightnessTable);
    BrightnessTable = nullptr;
    PlumeDestroyState(DrawingState);
    DrawingState = nullptr;
}

int BuildBlendTable() {
    if (BlendTable) return 1;
    auto* table = static_cast<int8_t*>(std::calloc(256, 512));
    if (!table) return 0;
    for (int a = 1; a < 256; ++a) {
        int8_t* row = table + a * 512 + 256;
        for (int s = 1; s <= 255; ++s) {
            const int v = (a * s + 127) / 255;
            row[s] = static_cast<int8_t>(v);
            row[-s] = static_cast<int8_t>(-v);
        }
    }
    BlendTable = table;
    return 1;
}
