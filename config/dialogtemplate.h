// The dialog templates: the configuration dialog (137) and the About box
// (100), control by control in tab order, positions in dialog units. Plain
// data; the Qt dialogs are built from it.
#pragma once

#include <cstdint>
#include <span>

enum class ControlKind : uint8_t {
    DefPushButton,
    PushButton,
    GroupBox,
    Static,
    Edit,
    AutoRadioButton,
    AutoCheckBox,
    BlackFrame,
    Icon,
};

struct ControlTemplate {
    int32_t id;
    ControlKind kind;
    const char* text;
    int32_t x, y, width, height; // dialog units
    bool autoScroll = false;     // edits: the text scrolls past the field's end
};

struct DialogTemplate {
    int32_t id;
    const char* title;
    int32_t x, y, width, height; // dialog units
    std::span<const ControlTemplate> controls;
};

// Control ids of the configuration dialog.
enum : int32_t {
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDC_CUBE_NUMBER = 1011,
    IDC_BOX_NUMBER = 1012,
    IDC_CUBE_SPEED = 1013,
    IDC_BOX_SPEED = 1016,
    IDC_FACE2 = 1019,
    IDC_FACE1 = 1020,
    IDC_FACE3 = 1021,
    IDC_FACE4 = 1022,
    IDC_FACE5 = 1023,
    IDC_FACE6 = 1024,
    IDC_IMAGE_PATH = 1026,
    IDC_BROWSE = 1027,
    IDC_TRANSPARENCY = 1031,
    IDC_CUBE_SIZE = 1032,
    IDC_BOX_SIZE = 1034,
    IDC_BOX_SPACING = 1036,
    IDC_PREVIEW = 1040,
    IDC_HELP = 1042,
    IDC_FOLDER = 1046,        // the picture folder
    IDC_FOLDER_BROWSE = 1047, // its chooser
    IDC_FOLDER_COUNT = 1048,  // what the folder gave
    IDC_SMOOTH = 1049,
    IDC_FIT = 1050,
    IDC_ALLOW_VIDEO = 1051,
    // The idle daemon: the minutes before it starts the saver, and whether
    // the session starts it.
    IDC_IDLE_AFTER = 1061,
    IDC_IDLE_AUTOSTART = 1063,
    IDC_VERSION = 1043, // About box: the version line
    IDC_NOTICE = 1044,  // About box: the notice line
    IDC_BENCHMARK = 57671,
    IDC_RESET = 57672,
};

// The menu item that opens the About box.
inline constexpr int32_t IDM_ABOUTBOX = 16;

extern const DialogTemplate kConfigDialogTemplate; // 137
extern const DialogTemplate kAboutDialogTemplate;  // 100

// The face (1..6) a face radio button stands for, or 0 for another id.
// "Face 1" is 1020 and "Face 2" 1019.
int FaceOfButton(int32_t id);

// Dialog units to pixels for a font whose mean character is baseX wide and
// baseY high: x * baseX / 4 and y * baseY / 8, rounded to nearest.
struct PixelRect {
    int32_t x, y, width, height;
};
PixelRect DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t baseX,
                              int32_t baseY);
