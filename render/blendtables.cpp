// Builds BlendTable, CoverageBlendTable and AAPaletteBlendTable before main;
// hands them to the colour fills, the coverage merges and the bitmap fills.
#include "render/blendtables.h"

#include "render/palette.h"

int16_t BlendTableData[256][511];
int16_t CoverageBlendData[26][511];
uint32_t AAPaletteBlendTable[25][256];

namespace {

struct BuildTables {
    BuildTables() {
        for (int a = 0; a < 256; ++a)
            for (int s = -255; s <= 255; ++s) {
                int m = (a * (s < 0 ? -s : s) + 127) / 255;
                BlendTableData[a][s + 255] = static_cast<int16_t>(s < 0 ? -m : m);
            }
        // round(d k / 25): d k is never an odd multiple of 12.5, so no ties.
        for (int k = 0; k <= 25; ++k)
            for (int d = -255; d <= 255; ++d) {
                int m = ((d < 0 ? -d : d) * k * 2 + 25) / 50;
                CoverageBlendData[k][d + 255] = static_cast<int16_t>(d < 0 ? -m : m);
            }
        for (int k = 1; k < 25; ++k)
            for (int s = 0; s < StandardColourCount; ++s) {
                const PALETTEENTRY& e = StandardPalette.palPalEntry[s];
                auto F = [k](int v) { return static_cast<uint32_t>(1024 * v * k / (25 * 255)); };
                AAPaletteBlendTable[k][s] = F(e.peGreen) | F(e.peRed) << 10 | F(e.peBlue) << 20;
            }
    }
};

// StandardPalette is constant-initialised, so it is ready before this runs.
const BuildTables Built;

} // namespace
