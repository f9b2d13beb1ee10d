// The string table's texts.
#include "resources/strings.h"

// Maps an id to a string literal through one switch, so the pointer stays valid for the whole run
// and the caller must neither free nor write to it.
const char* LoadStringResource(uint32_t id) {
    switch (id) {
    case IDS_APPNAME: return "Pavo Cube";
    case IDS_ABOUT: return "&About Screen Saver...";
    case IDS_BITMAPS_FAILED: return "One or more bitmaps failed to load";
    case IDS_BITMAP_CORRUPT: return "The bitmap does not exist or is corrupted";
    // A printf format taking a string, then a double: "Pavo Cube" and 1.5 give "Pavo Cube v1.50".
    case IDS_TITLE_FORMAT: return "%s v%.2f";
    case IDS_BITMAP_FILTER: return "Bitmap Files (*.bmp; *.dib)|*.bmp;*.dib|";
    case IDS_VIDEO_FILTER: return "Video for Windows (*.avi)|*.avi|";
    // Arguments go in this order: int, string, int; a changed text must keep it.
    case IDS_SPEED_REPORT: return "PavoSpeed benchmark for\n%d bit (%s) is %d";
    case IDS_DEPTH_256: return "256 colours";
    case IDS_DEPTH_HIGH: return "High Colour";
    case IDS_DEPTH_TRUE: return "True Colour";
    case IDS_DEPTH_16: return "16 colours";
    case IDS_RLE_UNSUPPORTED: return "RLE compressed bitmaps are not supported";
    case IDS_WILL_TEST_SPEED:
        return "Pavo Cube will now test the speed of your machine\nand set the options accordingly";
    case IDS_NO_PASSWORD: return "PavoCube does not support password operation on\nWindows 3.1x or Windows 95.";
    case IDS_NOT_INSTALLED: return "PavoCube has not been correctly installed.";
    case IDS_NO_MEMORY: return "Not enough memory";
    case IDS_NO_DIBTODEV: return "Your video driver does not support the\nSetDIBitsToDevice function";
    }
    // Reached by ids without a case, such as 0 or 100, so callers need a null check.
    return nullptr;
}
