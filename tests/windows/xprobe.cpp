// A small X client the end-to-end tests drive the desktop with:
//   xprobe window W H      map a plain W x H window, print its id, serve it
//                          until killed (killing it destroys the window)
//   xprobe cursor-blank    exit 0 when the pointer shows no visible pixel
//   xprobe children ID     print "COUNT WxH" of ID's first child
//   xprobe lit ID          print how many pixels of ID are not black
//   xprobe dock W H        map a white W x H dock at the screen's top left,
//                          kept above other windows; print its id, serve it
//   xprobe close ID        ask the window manager to close ID, as its close
//                          box or a task bar does (_NET_CLOSE_WINDOW)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int QuietErrors(Display*, XErrorEvent*) {
    return 0;
}

int Window_(Display* d, int w, int h, bool dock = false) {
    const int s = DefaultScreen(d);
    Window win = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, WhitePixel(d, s));
    if (dock) {
        Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(d, win, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
        Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(d, win, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&above), 1);
        XSizeHints place{}; // where it was put, not where the window manager would
        place.flags = USPosition;
        XSetWMNormalHints(d, win, &place);
    }
    XSelectInput(d, win, StructureNotifyMask | ExposureMask);
    XMapWindow(d, win);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    std::printf("%lu\n", win);
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

int Close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2; // a pager or task bar: the user's own request
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    return 0;
}

int CursorBlank(Display* d) {
    int event, error;
    if (!XFixesQueryExtension(d, &event, &error)) return 2;
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (!c) return 2;
    int visible = 0;
    for (int i = 0; i < c->width * c->height; ++i)
        if ((c->pixels[i] >> 24) & 0xFF) ++visible;
    std::printf("%dx%d visible=%d\n", c->width, c->height, visible);
    XFree(c);
    return visible == 0 ? 0 : 1;
}

int Children(Display* d, Window parent) {
    Window root, up, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root, &up, &kids, &n)) return 2;
    XWindowAttributes a{};
    if (n > 0) XGetWindowAttributes(d, kids[0], &a);
    std::printf("%u %dx%d\n", n, a.width, a.height);
    if (kids) XFree(kids);
    return 0;
}

int Lit(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return 2;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (!img) return 2;
    long lit = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (XGetPixel(img, x, y) & 0xFFFFFF) ++lit;
    XDestroyImage(img);
    std::printf("%ld\n", lit);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    XSetErrorHandler(QuietErrors);
    const char* cmd = argv[1];
    if (!std::strcmp(cmd, "window") && argc == 4) return Window_(d, std::atoi(argv[2]), std::atoi(argv[3]));
    if (!std::strcmp(cmd, "dock") && argc == 4)
        return Window_(d, std::atoi(argv[2]), std::atoi(argv[3]), true);
    if (!std::strcmp(cmd, "close") && argc == 3) return Close(d, std::strtoul(argv[2], nullptr, 0));
    if (!std::strcmp(cmd, "cursor-blank")) return CursorBlank(d);
    if (!std::strcmp(cmd, "children") && argc == 3) return Children(d, std::strtoul(argv[2], nullptr, 0));
    if (!std::strcmp(cmd, "lit") && argc == 3) return Lit(d, std::strtoul(argv[2], nullptr, 0));
    return 2;
}
