// The X server as the desktop layer sees it: Qt's xcb connection, the default
// screen's format, questions about windows we do not own, and a filter that
// keeps expected X errors (a foreign window that vanished) quiet.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platformwindow.h"

struct xcb_connection_t;

namespace x11 {

// Null when the program does not run on an X server (Wayland, offscreen).
xcb_connection_t* Connection();
uint32_t RootWindow();

// How the default screen stores a pixel in a ZPixmap image.
struct PixelFormat {
    int depth = 0;        // planes of the root window
    int bitsPerPixel = 0; // storage per pixel
    int scanlinePad = 32;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    bool trueColour = false; // TrueColor or DirectColor visual
    bool lsbFirst = true;    // image byte order
    uint32_t rootVisual = 0;
    uint32_t defaultColormap = 0;
    // The layout our 32-bit surfaces already have: bytes blue, green, red, x.
    bool IsBgrx32() const;
};
const PixelFormat& ScreenFormat();
WindowPoint ScreenSize();
// The monitors Xinerama tells of (screen 0 first), empty when it is not
// active. Qt reads monitors from RandR alone; an X server with Xinerama but
// no RandR (Xvfb +xinerama, some multi-head set-ups) tells them only here.
std::vector<Rect> XineramaScreens();

// The size of a window's inside, or false when the id names no window.
bool WindowGeometry(uint32_t window, Rect* out);
// The active window: _NET_ACTIVE_WINDOW when a window manager keeps it,
// else the input focus; 0 when neither names a window.
uint32_t ActiveWindow();
// Adds StructureNotify to what we hear from a window we do not own (never
// button presses: only one client may select those, and it is the owner) and
// calls back on its size changes (width, height) and its end (destroyed).
// Answers the token Unwatch takes, or 0 when the id names no window.
using StructureCallback = std::function<void(bool destroyed, int32_t width, int32_t height)>;
uint64_t WatchStructure(uint32_t window, StructureCallback callback);
// Adds Exposure to what we hear from a window we do not own (the root
// window we draw on) and calls back once for each burst of exposed areas.
// Answers a token for Unwatch, or 0 when the id names no window.
uint64_t WatchExposure(uint32_t window, std::function<void()> exposed);
void Unwatch(uint64_t token);
// Paints the window's own background over all of it (what we drew is gone).
void ClearWindow(uint32_t window);

// Errors about this window are expected from now on (it died under us).
void ExpectGone(uint32_t window);

// The largest request the server takes, in bytes.
uint32_t MaxRequestBytes();
// Waits until the server has handled everything sent so far.
void Sync();

} // namespace x11
