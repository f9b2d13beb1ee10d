// The settings record and its trips to and from the profile and the
// configuration dialog's edit texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class FaceImage; // images/faceimage.h

struct CubeSettings {
    std::string imageName[6];     // "Cube" "Image1".."Image6"
    FaceImage* faceImage[6] = {}; // opened from imageName, one reference each; null = logo
    int32_t failedImages = 0;     // non-empty names that failed to open
    int32_t cubeNumber = 0;       // 0: never configured
    double cubeSize = 1.25;
    double cubeSpeed = 1.0;
    int32_t boxNumber = 6;
    double boxSize = 0.3;
    double boxSpeed = 1.0;
    double boxSpacing = 0.5;
    int32_t transparency = 0;
    int32_t fixedFace = 0;     // read only: never written back
    int32_t noDeepOptions = 1; // 1 when "General" "Win31UseDeep" is 0
    int32_t screenDepth = 32;  // planes x bits per pixel of the screen
    std::string folder;        // "Cube" "Folder": pictures for the faces no image fixes; empty = none
    int32_t smooth = 1;        // "General" "Smooth": 1 averages the texels a pixel covers, 0 takes one
    int32_t fit = 0;           // "Cube" "Fit": 0 letterboxes pictures that are not square, 1 crops them
    int32_t allowVideo = 0;    // "General" "584912": video files open as faces (read at start-up)
};

// The range each numeric setting is kept to when it is entered (the dialog's
// fields, the hack options); values read from the profile are taken as stored.
struct SettingRange {
    double low, high;
    // Strict comparisons: a value equal to a bound stays as it is.
    template <typename T> T Clamp(T value) const {
        if (value < static_cast<T>(low)) value = static_cast<T>(low);
        if (value > static_cast<T>(high)) value = static_cast<T>(high);
        return value;
    }
};
inline constexpr SettingRange kCubeNumberRange{1, 16}, kCubeSizeRange{0.5, 6.0}, kCubeSpeedRange{-10.0, 10.0},
    kBoxNumberRange{0, 256}, kBoxSizeRange{0.1, 6.0}, kBoxSpeedRange{-10.0, 10.0},
    kBoxSpacingRange{0.0, 1000.0};
// Frames a second the animated wallpaper draws at most.
inline constexpr SettingRange kFpsLimitRange{1, 240};
inline constexpr int kFpsLimitDefault = 30;
// "General" "FpsLimit" (the run's -fps-limit first), brought into its range.
int WallpaperFpsLimit();

// The edit texts of the dialog's seven numeric fields.
struct SettingsText {
    std::string cubeNumber, cubeSize, cubeSpeed, boxNumber, boxSize, boxSpeed, boxSpacing;
};

// Fills the whole record from the profile and opens its face images. Shows
// nothing; the dialog reports failedImages itself.
void LoadSettings(CubeSettings& settings);
// Writes the edited settings in one replace of the profile; false when the
// profile could not be written (nothing of it is then changed).
bool SaveSettings(const CubeSettings& settings);

// The texts into the seven numeric fields, each clamped to its range.
void ParseSettingsText(const SettingsText& text, CubeSettings& settings);
SettingsText FormatSettingsText(const CubeSettings& settings);

// The face image for a file name (shared when already open), or null.
FaceImage* LoadFaceImage(const std::string& name);

// The text-to-double rule of the profile and the edit fields: leading white
// space, optional sign, digits with an optional fraction and exponent,
// stopping at the first other character; no digits (or no finite number)
// gives 0. Independent of the C locale.
double ParseSettingsReal(std::string_view text);
// "%f" and "%g" in the C locale, whatever locale the desktop set.
std::string FormatFixed(double value);
std::string FormatGeneral(double value);
