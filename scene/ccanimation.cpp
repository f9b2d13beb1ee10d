// The shared part of every animation: the saver mode, and the host through
// which the scene opens its windows.
#include "scene/ccanimation.h"

namespace {
AnimationHost* host = nullptr;
} // namespace

void SetAnimationHost(AnimationHost* h) {
    host = h;
}
AnimationHost* GetAnimationHost() {
    return host;
}

PlatformWindow* CCAnimation::RunSaver(int mouseTolerance) {
    if (!BuildScene(nullptr)) return nullptr;
    if (!host) return nullptr;
    return host->CreateSaverWindow(this, GetTransparency(), mouseTolerance);
}
