// A native Wayland client for the desktop's background (Qt has no layer
// shell): one wlr-layer-shell surface on the background layer of every
// output, anchored to all four edges, taking no input, following outputs as
// they come and go and drawn at each output's scale. The pixels are the
// compositor's shared memory (wl_shm), which the host draws into in place;
// only what changed is sent as damage, and an output is drawn only when the
// compositor has asked for a frame (an output covered or off gets none).
#pragma once

#include "base/rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One output's buffer for the next frame.
struct LayerCanvas {
    uint32_t output;       // the output's registry name, the same while it lives
    void* pixels;          // rows top-down, stride bytes apart, bytes blue, green, red, unused
    int32_t width, height; // in buffer pixels: the output's logical size times its scale
    uint32_t stride;       // width * 4; one spare row follows the last
    bool fresh;            // a new size or scale: the whole picture is to be drawn
};

class LayerShellHost {
  public:
    virtual ~LayerShellHost() = default;
    // Once a frame time, before the outputs of that time are drawn.
    virtual void Tick(uint32_t now) = 0;
    // Draws one output's frame into the canvas and lists what changed (rows
    // top-down) in damage, which comes empty.
    virtual void Draw(const LayerCanvas& canvas, std::vector<Rect>& damage) = 0;
    // The output is gone (or its surface closed): forget what was kept for it.
    virtual void OutputGone(uint32_t output) = 0;
};

class LayerShellWallpaper {
  public:
    LayerShellWallpaper();
    ~LayerShellWallpaper();
    LayerShellWallpaper(const LayerShellWallpaper&) = delete;
    LayerShellWallpaper& operator=(const LayerShellWallpaper&) = delete;

    // Connects to $WAYLAND_DISPLAY and finds what the wallpaper needs; false
    // with the reason in one line (no display, no layer shell) otherwise.
    bool Connect(std::string& why);
    // Draws at most fpsLimit frames a second until SIGTERM or SIGINT (0) or
    // until the compositor goes away (1, with the reason in why).
    int Run(int fpsLimit, LayerShellHost& host, std::string& why);

  private:
    struct State;
    std::unique_ptr<State> state;
};
