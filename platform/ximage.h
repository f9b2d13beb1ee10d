// Copying rectangles of our bottom-up surfaces into X windows. Two roads:
// shared memory with the server (MIT-SHM: a rectangle's rows are copied, top
// line first, into a second shared segment, the stage, and sent with one
// request; only when no stage can be had does each row of the surface's own
// segment go as a request of its own), and a plain PutImage of rows
// converted to the screen's pixel format (8-bit surfaces on deep screens go
// through a 256-entry table of screen pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace x11 {

// A block of memory the X server reads directly.
class SharedMemory {
  public:
    // Null when the server has no MIT-SHM, runs on another machine, or
    // refuses the segment.
    static std::unique_ptr<SharedMemory> Create(size_t bytes);
    ~SharedMemory();
    uint8_t* Data() const { return data; }
    size_t Size() const { return size; }
    uint32_t Segment() const { return segment; }
    // The connection that attached the segment is gone: the destructor then
    // only unmaps it.
    void ForgetServer() { segment = 0; }

  private:
    SharedMemory() = default;
    uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t segment = 0;
};

// Screen pixel values of the 256 colours an 8-bit surface's indices show.
struct PaletteMap {
    uint32_t pixel[256] = {};
};
// Builds the map for the default screen from 256 RGB triples.
void BuildPaletteMap(const uint8_t (*rgb)[3], PaletteMap* out);

// A surface as the copy sees it. Row 0 is the bottom line on the screen.
struct SurfacePixels {
    const uint8_t* bits = nullptr;
    int32_t stride = 0; // bytes per row
    int32_t width = 0;
    int32_t height = 0;                   // rows of the picture (a spare row above is never read)
    int32_t depth = 32;                   // 8 (indices) or 32 (blue, green, red, x)
    const PaletteMap* palette = nullptr;  // for 8-bit pixels on a deep screen
    const SharedMemory* shared = nullptr; // bits lie in this segment
};

// One rectangle to show: columns x0..x0+w-1 of surface rows row0..row0+h-1,
// the top of the block (row row0+h-1) on window line destY.
struct SurfaceCopy {
    int32_t x0 = 0, row0 = 0, w = 0, h = 0;
    int32_t destX = 0, destY = 0;
};

// Clips a copy to the surface (the caller's rectangle may be widened past
// it), moving the destination along; false when nothing is left.
bool ClipToSurface(const SurfacePixels& p, int32_t& x0, int32_t& row0, int32_t& w, int32_t& h, int32_t& destX,
                   int32_t& destY);
// Surface rows row0+h-1 down to row0 (top line first), columns x0..x0+w-1,
// in the screen's pixel format.
void ConvertRows(const SurfacePixels& p, int32_t x0, int32_t row0, int32_t w, int32_t h, uint8_t* out,
                 size_t outStride);

// Whether the shared road can show these pixels without conversion.
bool CanShareDirectly(int32_t depth);

// Copies columns x0..x0+w-1 of surface rows row0..row0+h-1 to the window, the
// top of the block (row row0+h-1) landing on window line destY. Parts outside
// the surface are not read. Answers the number of pixels sent.
uint64_t PutRect(uint32_t window, const SurfacePixels& pixels, int32_t x0, int32_t row0, int32_t w, int32_t h,
                 int32_t destX, int32_t destY);

// On a screen with a colour map (8 bits or fewer): gives the window a colour
// map holding these 256 colours. Answers the number of entries that changed.
int RealizeColours(uint32_t window, const uint8_t (*rgb)[3]);
// True when pixels are indices into a colour map rather than colours.
bool ScreenHasColourMap();

} // namespace x11
