// CubeProfile: the settings a mode runs with, and the six face-image
// references they hold. Whoever runs a mode owns one; the animation reads it,
// the dialog edits and saves it.
#pragma once

#include "settings/settings.h"

class CubeProfile {
  public:
    CubeProfile() = default;
    // Gives back the face-image references.
    ~CubeProfile() { ReleaseFaceImages(); }
    CubeProfile(const CubeProfile&) = delete;
    CubeProfile& operator=(const CubeProfile&) = delete;

    // The whole record from the profile, face images opened (LoadSettings).
    void Load();
    // SaveSettings: false when the profile could not be written.
    bool Save() const;
    // Drops every face-image reference; the names stay.
    void ReleaseFaceImages();

    CubeSettings settings;
};
