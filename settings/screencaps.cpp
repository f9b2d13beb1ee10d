// The screen capabilities provider hook.
#include "settings/screencaps.h"

namespace {
ScreenCapsProvider currentProvider = nullptr;
}

void SetScreenCapsProvider(ScreenCapsProvider provider) {
    currentProvider = provider;
}

ScreenCaps GetScreenCaps() {
    // The provider runs anew on each call, so a changed depth shows at the next query.
    return currentProvider ? currentProvider() : ScreenCaps{};
}
