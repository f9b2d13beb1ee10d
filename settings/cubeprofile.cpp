/*
 * Releases the old face images before LoadSettings refills the record that holds them.
 */
#include "settings/cubeprofile.h"

#include "images/faceimage.h"

void CubeProfile::Load() {
    ReleaseFaceImages();
    LoadSettings(settings);
}

bool CubeProfile::Save() const {
    return SaveSettings(settings);
}

void CubeProfile::ReleaseFaceImages() {
    for (FaceImage*& image : settings.faceImage) {
        ReleaseImage(image);
        // Cleared so that a repeated release finds no stale reference.
        image = nullptr;
    }
}
