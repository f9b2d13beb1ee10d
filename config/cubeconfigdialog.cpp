// Construction loads the settings; destruction gives the images back.
#include "config/cubeconfigdialog.h"

#include "images/faceimage.h"

CubeConfigDialog::CubeConfigDialog(CubeAnimation* animation_, PlatformWindow* parent)
    : animation(animation_), parentWindow(parent) {
    LoadSettings(settings);
}

CubeConfigDialog::~CubeConfigDialog() {
    ReleaseFaceImages();
}

void CubeConfigDialog::ReleaseFaceImages() {
    for (FaceImage*& image : settings.faceImage) {
        ReleaseImage(image);
        image = nullptr;
    }
}
