// Prints the pointer the X server shows now: "NAME WxH LIT" (LIT: pixels
// that are not transparent; NAME empty for an unnamed cursor), so the
// end-to-end cases can tell the hourglass from the arrow.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (!c) return 3;
    unsigned long lit = 0;
    for (int i = 0; i < c->width * c->height; ++i)
        lit += (c->pixels[i] >> 24) != 0;
    std::printf("%s %dx%d %lu\n", c->name ? c->name : "", c->width, c->height, lit);
    XFree(c);
    XCloseDisplay(d);
    return 0;
}
