#include "app/lifetime.h"

#include "base/redrawlist.h"
#include "images/faceimage.h"
#include "images/videoimage.h"
#include "scene/cubeanimation.h"
#include "surface/renderglobals.h"

void ReleaseProgram(CubeAnimation*& animation) {
    // No repaint may reach the animation once it is going.
    ClearRedrawList();
    // The animation goes before the images: its settings hold references to
    // them, and giving those back after DeleteAllImages would touch freed
    // images. Video images close their readers while the plugin is loaded.
    delete animation;
    animation = nullptr;
    DeleteAllImages();
    UnloadVideoSupport();
    FreeRenderGlobals();
}
