#include "app/lifetime.h"

#include "app/modes.h"
#include "base/redrawlist.h"
#include "images/faceimage.h"
#include "images/videoimage.h"
#include "surface/renderglobals.h"

void ReleaseProgram(RunningMode*& mode) {
    // No repaint may reach the animation once it is going.
    ClearRedrawList();
    // The mode goes before the images: its settings hold references to them,
    // and giving those back after DeleteAllImages would touch freed images.
    // Video images close their readers while the plugin is loaded.
    delete mode;
    mode = nullptr;
    DeleteAllImages();
    UnloadVideoSupport();
    FreeRenderGlobals();
}
