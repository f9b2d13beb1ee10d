/* A client that holds XScreenSaverSuspend, as video players do, until it is
   killed; prints "suspended" once the server has the request. */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XScreenSaverSuspend(d, True);
    XSync(d, False);
    printf("suspended\n");
    fflush(stdout);
    for (;;)
        pause();
}
