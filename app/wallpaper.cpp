// The wallpaper's host: one surface over each output's shared buffer and one
// view of the animation for it, driven through CCAnimation as every host
// drives the scene.
#include "app/wallpaper.h"

#include "app/lifetime.h"
#include "app/modes.h"
#include "base/messages.h"
#include "base/tickcount.h"
#include "images/faceimage.h"
#include "platform/application.h"
#include "platform/layershell.h"
#include "platform/picturereader.h"
#include "resources/strings.h"
#include "scene/fpsoverlay.h"
#include "scene/frameclock.h"
#include "scene/startup.h"
#include "scene/view.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "surface/bufferregion.h"

#include <cstdio>
#include <map>
#include <memory>
#include <new>

namespace {

// The saver's step: the scene moves as fast as under /s whatever the frame rate.
constexpr uint32_t kStepMs = 15;
// Steps made up in one frame at most: after a pause (every output covered)
// the scene goes on from where it was rather than racing.
constexpr int kMaxStepsPerFrame = 8;

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// No window to own a box: a message goes to standard error, one line.
void PrintMessage(const std::string& caption, const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), line.c_str());
}

class WallpaperHost final : public LayerShellHost {
  public:
    explicit WallpaperHost(RunningMode& mode) : mode(mode) {}

    void Tick(uint32_t now) override {
        FrameClock = now;
        if (!started) {
            started = true;
            clock = now;
            mode.animation.Tick(now);
        }
        for (int i = 0; i < kMaxStepsPerFrame && now - clock >= kStepMs; ++i) {
            clock += kStepMs;
            mode.animation.Tick(clock);
        }
        if (now - clock >= kStepMs) clock = now;
        SetTimeAll(now);
    }

    void Draw(const LayerCanvas& canvas, std::vector<Rect>& damage) override {
        Screen& s = screens[canvas.output];
        const Rect size{0, 0, canvas.width, canvas.height};
        if (!s.region || canvas.fresh || !(*s.region->GetRect() == size)) {
            s.view.reset();
            s.region = std::make_unique<BufferRegion>(mode.profile.settings.transparency);
            if (!s.region->Create(nullptr, size)) {
                screens.erase(canvas.output);
                return;
            }
            mode.animation.NoteSurfaceWidth(canvas.width);
            s.view.reset(mode.animation.CreateView(size));
            if (!s.view) {
                screens.erase(canvas.output);
                return;
            }
        }
        s.region->SetPixels(canvas.pixels);
        s.region->damage.clear();
        s.region->BeginDraw();
        mode.animation.Render(s.region.get(), s.view.get());
        s.region->EndDraw();
        damage = s.region->damage;
    }

    void OutputGone(uint32_t output) override { screens.erase(output); }

  private:
    struct Screen {
        std::unique_ptr<BufferRegion> region;
        std::unique_ptr<CCAnimationView> view;
    };
    RunningMode& mode;
    std::map<uint32_t, Screen> screens; // by output
    bool started = false;
    uint32_t clock = 0; // the scene's clock, in whole steps
};

} // namespace

int RunWaylandWallpaper(bool showFps) {
    LayerShellWallpaper wallpaper;
    std::string why;
    if (!wallpaper.Connect(why)) {
        std::fprintf(stderr, "pavocube: %s\n", why.c_str());
        return 1;
    }
    SetMessageBoxPresenter(&PrintMessage);
    FrameClock = TickCount();
    InstallPictureReader();
    switch (StartPlainLayers(DefaultProfilePath(BaseName(PlatformApplication::ExecutablePath())))) {
    case StartupResult::Ready:
        break;
    case StartupResult::LogoDamaged:
        return 1;
    case StartupResult::NoMemory:
        ShowMessage(IDS_NO_MEMORY);
        return 1;
    }
    RunningMode* mode = new (std::nothrow) RunningMode;
    FpsMeter meter;
    int status = 1;
    if (mode) {
        if (showFps) mode->animation.fpsMeter = &meter;
        mode->profile.Load();
        if (mode->animation.BuildScene()) {
            WallpaperHost host(*mode);
            status = wallpaper.Run(WallpaperFpsLimit(), host, why);
            if (status != 0) std::fprintf(stderr, "pavocube: %s\n", why.c_str());
        }
    }
    if (showFps) std::fprintf(stderr, "%s\n", meter.Summary().c_str());
    ReleaseProgram(mode);
    SetMessageBoxPresenter(nullptr);
    return status;
}
