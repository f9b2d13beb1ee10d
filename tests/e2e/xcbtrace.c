/* Loaded with LD_PRELOAD: notes each X connection a process opens and
   closes, in order, in the file $PAVO_XCB_TRACE ("open PTR", "close PTR"),
   for the test that the program never leaves the server without a client
   of its while it starts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>

static void Note(const char* what, const void* connection) {
    const char* path = getenv("PAVO_XCB_TRACE");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    fprintf(f, "%s %p\n", what, connection);
    fclose(f);
}

xcb_connection_t* xcb_connect(const char* display, int* screen) {
    xcb_connection_t* (*next)(const char*, int*) =
        (xcb_connection_t * (*)(const char*, int*)) dlsym(RTLD_NEXT, "xcb_connect");
    xcb_connection_t* c = next(display, screen);
    if (!xcb_connection_has_error(c)) Note("open", c);
    return c;
}

xcb_connection_t* xcb_connect_to_display_with_auth_info(const char* display, xcb_auth_info_t* auth,
                                                        int* screen) {
    xcb_connection_t* (*next)(const char*, xcb_auth_info_t*, int*) =
        (xcb_connection_t * (*)(const char*, xcb_auth_info_t*, int*))
            dlsym(RTLD_NEXT, "xcb_connect_to_display_with_auth_info");
    xcb_connection_t* c = next(display, auth, screen);
    if (!xcb_connection_has_error(c)) Note("open", c);
    return c;
}

xcb_connection_t* xcb_connect_to_fd(int fd, xcb_auth_info_t* auth) {
    xcb_connection_t* (*next)(int, xcb_auth_info_t*) =
        (xcb_connection_t * (*)(int, xcb_auth_info_t*)) dlsym(RTLD_NEXT, "xcb_connect_to_fd");
    xcb_connection_t* c = next(fd, auth);
    if (!xcb_connection_has_error(c)) Note("open", c);
    return c;
}

void xcb_disconnect(xcb_connection_t* c) {
    void (*next)(xcb_connection_t*) = (void (*)(xcb_connection_t*))dlsym(RTLD_NEXT, "xcb_disconnect");
    if (c && !xcb_connection_has_error(c)) Note("close", c);
    next(c);
}
