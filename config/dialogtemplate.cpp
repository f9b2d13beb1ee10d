// The two dialog templates.
#include "config/dialogtemplate.h"

#include <cstdlib>

namespace {

using K = ControlKind;

// Labels and group boxes carry bare numbers as ids, while the controls the program addresses have
// IDC_ names. Rows stand in tab order, not id order, so moving one changes how the keyboard walks
// the dialog.
constexpr ControlTemplate kConfigControls[] = {
    {IDC_OK, K::DefPushButton, "OK", 190, 4, 50, 14},
    {IDC_CANCEL, K::PushButton, "Cancel", 190, 22, 50, 14},
    {1017, K::GroupBox, "Picture Cubes", 4, 4, 181, 111},
    {1014, K::Static, "Number", 10, 19, 26, 8},
    {IDC_CUBE_NUMBER, K::Edit, "", 37, 17, 22, 12, true},
    {1028, K::Static, "Speed", 70, 19, 21, 8},
    {IDC_CUBE_SPEED, K::Edit, "", 99, 17, 22, 12},
    {1033, K::Static, "Size", 132, 19, 14, 8},
    {IDC_CUBE_SIZE, K::Edit, "", 156, 17, 22, 12},
    {1018, K::GroupBox, "Faces", 10, 32, 168, 48},
    {IDC_FACE1, K::AutoRadioButton, "Face 1", 16, 44, 35, 10},
    {IDC_FACE2, K::AutoRadioButton, "Face 2", 70, 44, 35, 10},
    {IDC_FACE3, K::AutoRadioButton, "Face 3", 128, 44, 35, 10},
    {IDC_FACE4, K::AutoRadioButton, "Face 4", 16, 60, 35, 10},
    {IDC_FACE5, K::AutoRadioButton, "Face 5", 70, 60, 35, 10},
    {IDC_FACE6, K::AutoRadioButton, "Face 6", 128, 60, 35, 10},
    {1025, K::Static, "Image Path", 10, 85, 40, 8},
    {IDC_IMAGE_PATH, K::Edit, "", 10, 98, 168, 12, true},
    {IDC_BROWSE, K::PushButton, "&Browse...", 190, 97, 50, 14},
    {1030, K::GroupBox, "Small Boxes", 4, 120, 144, 49},
    {1015, K::Static, "Number", 10, 133, 26, 8},
    {IDC_BOX_NUMBER, K::Edit, "", 38, 132, 22, 12},
    {1029, K::Static, "Speed", 70, 134, 22, 8},
    {IDC_BOX_SPEED, K::Edit, "", 99, 132, 22, 12},
    {1035, K::Static, "Size", 10, 151, 18, 8},
    {IDC_BOX_SIZE, K::Edit, "", 37, 149, 22, 12},
    {1037, K::Static, "Spacing", 70, 152, 26, 8},
    {IDC_BOX_SPACING, K::Edit, "", 99, 149, 22, 12},
    {IDC_TRANSPARENCY, K::AutoCheckBox, "Enable Transparency", 10, 175, 83, 10},
    {IDC_HELP, K::PushButton, "&Help", 190, 40, 50, 14},
    {IDC_BENCHMARK, K::PushButton, "Bench&mark", 190, 58, 50, 14},
    {IDC_RESET, K::PushButton, "&Reset", 190, 76, 50, 14},
    {IDC_PREVIEW, K::BlackFrame, "", 158, 124, 82, 61},
    // Photos: a folder for the faces no image fixes, how they are drawn.
    {1045, K::Static, "Picture Folder", 10, 192, 60, 8},
    {IDC_FOLDER, K::Edit, "", 10, 203, 168, 12, true},
    {IDC_FOLDER_BROWSE, K::PushButton, "F&older...", 190, 202, 50, 14},
    {IDC_FOLDER_COUNT, K::Static, "", 10, 218, 230, 8},
    {IDC_SMOOTH, K::AutoCheckBox, "Smooth pictures", 10, 232, 70, 10},
    {IDC_FIT, K::AutoCheckBox, "Crop to fill the faces", 84, 232, 84, 10},
    {IDC_ALLOW_VIDEO, K::AutoCheckBox, "Allow video files", 172, 232, 68, 10},
    // pavocube --idle: when it starts the saver, and whether the session starts it.
    {1060, K::Static, "Start after", 10, 249, 38, 8},
    {IDC_IDLE_AFTER, K::Edit, "", 49, 247, 22, 12},
    {1062, K::Static, "minutes", 75, 249, 30, 8},
    {IDC_IDLE_AUTOSTART, K::AutoCheckBox, "Start with my session", 120, 248, 100, 10},
};

// The version line starts with a placeholder that initialisation replaces.
constexpr ControlTemplate kAboutControls[] = {
    {-1, K::Icon, "", 11, 17, 18, 20},
    {IDC_VERSION, K::Static, "Pavo Cube Screen Saver Version 0.00", 40, 10, 124, 8},
    {IDC_NOTICE, K::Static, "Drawn in software, on Qt.", 40, 25, 119, 8},
    {IDC_OK, K::DefPushButton, "OK", 65, 44, 42, 14},
};

} // namespace

// The span only points at the static array and takes its length from it, so a row added above is
// picked up here without a count to update. The dialog's height of 264 is separate and has to
// leave room for the lowest row.
const DialogTemplate kConfigDialogTemplate = {137, "Pavo Cube Screen Saver", 0, 0, 244, 264, kConfigControls};
const DialogTemplate kAboutDialogTemplate = {100, "About Screen Saver", 34, 22, 173, 65, kAboutControls};

// The ids cannot be turned into faces by subtraction, because the first two are swapped: id - 1018
// would make 1020, which reads "Face 1", face 2.
int FaceOfButton(int32_t id) {
    switch (id) {
    case IDC_FACE1:
        return 1;
    case IDC_FACE2:
        return 2;
    case IDC_FACE3:
        return 3;
    case IDC_FACE4:
        return 4;
    case IDC_FACE5:
        return 5;
    case IDC_FACE6:
        return 6;
    }
    // No face is numbered 0, so a caller can use the result as a test for a face button.
    return 0;
}

namespace {
// MulDiv: the product over the divisor, rounded half away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    // Widened before multiplying, so that the product of two 32-bit values cannot overflow.
    const int64_t p = static_cast<int64_t>(a) * b;
    // Half the divisor is added to the magnitude, because integer division truncates toward zero.
    // 10 * 7 / 4 is 17.5: (70 + 2) / 4 gives 18, and -70 gives -18 once the sign is back. The
    // divisor must be positive.
    const int64_t q = (std::llabs(p) + c / 2) / c;
    return static_cast<int32_t>(p < 0 ? -q : q);
}
} // namespace

PixelRect DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t baseX,
                              int32_t baseY) {
    // Edges are converted, not sizes, so neighbouring controls keep meeting.
    const int32_t left = MulDiv(x, baseX, 4), top = MulDiv(y, baseY, 8);
    // The size is the far edge less the near one, each rounded by itself. With baseX 7, x 10 and
    // width 26, left is 18 and the right edge 63, so the width is 45. Converting 26 alone would
    // give 46 and push the right edge to 64.
    return {left, top, MulDiv(x + width, baseX, 4) - left, MulDiv(y + height, baseY, 8) - top};
}
