// --wallpaper on a Wayland desktop: the animation on the background layer of
// every output through the native layer-shell client (platform/layershell.h),
// with no Qt window at all. On X the preview mode draws on the root window
// instead (app/modes.cpp).
#pragma once

// Runs until SIGTERM or SIGINT (status 0); 1 with one line on standard error
// when the desktop has no layer shell or the compositor goes away. showFps:
// the frame rate over the picture, and its summary on standard error at the end.
int RunWaylandWallpaper(bool showFps);
