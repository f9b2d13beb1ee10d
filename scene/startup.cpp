/*
 * Runs the start steps in a fixed order, the profile path before the setting read from it and the
 * logo check before tiling, and ends early when that check fails.
 */
#include "scene/startup.h"

#include "images/dib.h"
#include "images/faceimage.h"
#include "images/videoimage.h"
#include "settings/profile.h"
#include "surface/renderglobals.h"

StartupResult StartPlainLayers(const std::string& profilePath) {
    SetProfilePath(profilePath);
    SetDefaultDib(LoadDibResource(IDB_LOGO));
    if (!CheckDefaultDib()) return StartupResult::LogoDamaged;
    TileDefaultDib();
    // Video faces play when "General" "584912" enables them; FrameClock
    // picks their frames.
    LoadVideoSupport(GetProfileInt("General", "584912", 0));
    return InitRenderGlobals() ? StartupResult::Ready : StartupResult::NoMemory;
}
