// The on-screen surfaces on a real X server (run under Xvfb), and through
// Qt's backing store where there is none (the offscreen platform stands in
// for Wayland): rows reach the window right side up, a dirty rectangle
// changes only its own pixels, and with the real scene only the first frame
// is copied whole.
#include "base/redrawlist.h"
#include "images/dib.h"
#include "images/faceimage.h"
#include "platform/qtbackend.h"
#include "platform/x11.h"
#include "scene/cubeanimation.h"
#include "settings/cubeprofile.h"
#include "settings/profile.h"
#include "settings/screencaps.h"
#include "surface/renderglobals.h"
#include "windows/ccanimationwnd.h"
#include "windows/screenregions.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void WaitExposed(PlatformWindow* w) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && !(w->Native() && w->Native()->IsExposed()))
        QCoreApplication::processEvents();
    ASSERT_TRUE(w->Native()->IsExposed());
    if (x11::Connection()) x11::Sync();
    QCoreApplication::processEvents();
}

// The window's pixels, top line first, as the screen stores them: from the
// X server, or without one from Qt's grab of the window's backing store
// (0xRRGGBB, which is also what the plain format composes).
std::vector<uint32_t> ReadWindow(PlatformWindow* w, int width, int height) {
    std::vector<uint32_t> out;
    xcb_connection_t* c = x11::Connection();
    if (!c) {
        QCoreApplication::processEvents();
        const QImage img = QGuiApplication::primaryScreen()
                               ->grabWindow(static_cast<WId>(w->GetHandle()), 0, 0, width, height)
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
        if (img.width() < width || img.height() < height) return out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(img.pixel(x, y) & 0xFFFFFF);
        return out;
    }
    x11::Sync();
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<uint32_t>(w->GetHandle()), 0, 0,
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
        nullptr);
    if (!img) return out;
    const x11::PixelFormat& f = x11::ScreenFormat();
    const uint8_t* data = xcb_get_image_data(img);
    const int bytes = f.bitsPerPixel / 8;
    const size_t stride =
        (size_t(width) * bytes + f.scanlinePad / 8 - 1) / (f.scanlinePad / 8) * (f.scanlinePad / 8);
    const uint32_t mask = f.depth >= 32 ? 0xFFFFFFFFu : (1u << f.depth) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, data + y * stride + x * bytes, bytes); // the server's order is ours here
            out.push_back(v & mask);
        }
    std::free(img);
    return out;
}

// How the screen stores a colour (0xRRGGBB).
uint32_t ScreenPixel(uint32_t rgb) {
    uint8_t colours[256][3] = {{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}};
    x11::PaletteMap map;
    x11::BuildPaletteMap(colours, &map);
    return map.pixel[0];
}

class SurfaceWindow : public PlumeWnd {
  public:
    explicit SurfaceWindow(int32_t transparency = 0) : PlumeWnd(transparency) {}
    bool Open(int w, int h) {
        CreateStruct cs;
        cs.style = WS_POPUP | WS_VISIBLE;
        cs.rect = {0, 0, w, h};
        return CreateEx(cs);
    }
};

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One file per process: the screen variants run side by side.
        // (In a folder of its own: the profile is never read from a folder
        // that others may write to, as /tmp is.)
        folder = std::filesystem::temp_directory_path() / ("pavo_screen_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        profile = folder / "pavocube.INI";
        SetProfilePath(profile.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void UseDeep(bool deep) {
        std::ofstream(profile) << "[General]\nWin31UseDeep=" << (deep ? 1 : 0) << "\n";
    }
    std::filesystem::path folder, profile;
};

// Writes one colour (0xRRGGBB) into surface rows [row0, row1).
void FillRows(ScreenRegion* s, int row0, int row1, uint32_t rgb, uint8_t index) {
    const Rect* r = s->GetRect();
    const int stride = (s->Depth() * r->right / 8 + 3) & ~3;
    auto* bits = static_cast<uint8_t*>(s->bits);
    for (int y = row0; y < row1; ++y)
        for (int x = 0; x < r->right; ++x) {
            if (s->Depth() == 8)
                bits[y * stride + x] = index;
            else
                reinterpret_cast<uint32_t*>(bits + y * stride)[x] = rgb;
        }
}

// An entry of the shared palette and its colour.
uint32_t PaletteColour(uint8_t i) {
    const PALETTEENTRY& e = SharedPalette.palPalEntry[i];
    return uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue;
}

enum class Kind { Shared, BackingStore, Plain };

struct KindCase {
    const char* name;
    Kind kind;
    bool deep; // Win31UseDeep for the plain-transfer fallback
    int depth;
};

bool ServerTakesSharedMemory() {
    return x11::SharedMemory::Create(4096) != nullptr;
}

// Puts the surface kind a case asks for in place of the window's own.
void UseRegion(SurfaceWindow& w, ScreenRegion* s, int width, int height) {
    delete w.region;
    w.region = s;
    ASSERT_TRUE(s->Create(&w, Rect{0, 0, width, height}));
}

TEST_F(ScreenTest, EveryKindShowsTheBottomRowAtTheBottomAndCopiesOnlyTheDirtyRectangle) {
    const int W = 100, H = 50;
    const std::vector<KindCase> cases = {
        {"shared memory, 32-bit", Kind::Shared, false, 32},
        {"backing store, 32-bit", Kind::BackingStore, false, 32},
        {"plain transfer, 8-bit through the shared palette", Kind::Plain, false, 8},
        {"plain transfer, 32-bit", Kind::Plain, true, 32},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.kind == Kind::Shared && !ServerTakesSharedMemory()) continue;
        if (k.kind == Kind::BackingStore && GetScreenCaps().depth <= 8) continue;
        UseDeep(k.deep);
        SurfaceWindow w;
        ASSERT_TRUE(w.Open(W, H));
        WaitExposed(&w);
        if (k.kind == Kind::BackingStore) UseRegion(w, new BackingStoreRegion(0, GetScreenCaps()), W, H);
        if (k.kind == Kind::Plain) UseRegion(w, new SetDIBitsRegion(0, GetScreenCaps(), k.deep), W, H);
        auto* s = dynamic_cast<ScreenRegion*>(w.region);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Depth(), k.depth);
        EXPECT_EQ(dynamic_cast<CreateDIBSectRegion*>(s) != nullptr, k.kind == Kind::Shared);

        // Three palette entries of different colours (8-bit surfaces).
        std::vector<uint8_t> picks;
        for (int i = 1; i < 256 && picks.size() < 3; ++i) {
            bool distinct = PaletteColour(uint8_t(i)) != 0;
            for (uint8_t p : picks)
                distinct = distinct && PaletteColour(p) != PaletteColour(uint8_t(i));
            if (distinct) picks.push_back(uint8_t(i));
        }
        ASSERT_EQ(picks.size(), 3u);
        const uint8_t lowIndex = picks[0], highIndex = picks[1], newIndex = picks[2];
        const uint32_t low = ScreenPixel(k.depth == 8 ? PaletteColour(lowIndex) : 0xFF0000);
        const uint32_t high = ScreenPixel(k.depth == 8 ? PaletteColour(highIndex) : 0x0000FF);
        const uint32_t fresh = ScreenPixel(k.depth == 8 ? PaletteColour(newIndex) : 0x00FF00);
        FillRows(s, 0, 1, 0xFF0000, lowIndex);
        FillRows(s, 1, H, 0x0000FF, highIndex);
        s->presentedPixels = 0;
        s->Present(nullptr);
        EXPECT_EQ(s->presentedPixels, uint64_t(W * H));
        std::vector<uint32_t> shown = ReadWindow(&w, W, H);
        ASSERT_EQ(shown.size(), size_t(W * H));
        EXPECT_EQ(shown[(H - 1) * W + 7], low) << "surface row 0 is the window's bottom line";
        EXPECT_EQ(shown[(H - 2) * W + 7], high);
        EXPECT_EQ(shown[0], high);

        // Everything changes in the surface; only (5, 10, 7, 20), widened to
        // columns 4..7, reaches the window: window lines 30..39.
        FillRows(s, 0, H, 0x00FF00, newIndex);
        s->presentedPixels = 0;
        const Rect dirty{5, 10, 7, 20};
        s->Present(&dirty);
        EXPECT_EQ(s->presentedPixels, 40u);
        shown = ReadWindow(&w, W, H);
        int changed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = x >= 4 && x < 8 && y >= 30 && y < 40;
                if (shown[y * W + x] == fresh) ++changed;
                if (inside) {
                    EXPECT_EQ(shown[y * W + x], fresh) << x << "," << y;
                }
            }
        EXPECT_EQ(changed, 40);
        w.DestroyWindow();
    }
}

// Shared rows reach the server through a stage, a rectangle at a time, and
// the stage starts over once it is full. Every pixel different, rectangles
// of odd sizes at odd places, presented until the stage has started over
// more than once, each frame changing every pixel first: the window shows
// exactly the surface's last frame where it was presented, and the frame
// before it elsewhere.
TEST_F(ScreenTest, SharedRowsArriveExactlyAsTheStageStartsOver) {
    if (!ServerTakesSharedMemory()) GTEST_SKIP() << "no shared memory";
    if (GetScreenCaps().depth <= 8) GTEST_SKIP() << "a palettised screen";
    const int W = 97, H = 61;
    UseDeep(true);
    SurfaceWindow w;
    ASSERT_TRUE(w.Open(W, H));
    WaitExposed(&w);
    auto* s = dynamic_cast<CreateDIBSectRegion*>(w.region);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Depth(), 32);
    const int stride = W * 4;
    auto colour = [](int frame, int x, int y) {
        return static_cast<uint32_t>((x * 0x0301 + y * 0x050007 + frame * 0x0B0D0F) & 0xFFFFFF);
    };
    auto draw = [&](int frame) {
        for (int y = 0; y < H; ++y) // surface row y is window line H - 1 - y
            for (int x = 0; x < W; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->bits) + y * stride)[x] =
                    colour(frame, x, H - 1 - y);
    };
    // Dirty rectangles count their rows from the surface's first (the
    // window's bottom line) and are widened to columns 0, 4, 8, ...
    const Rect parts[] = {{0, 0, 97, 61}, {8, 3, 52, 60}, {4, 0, 12, 1}, {60, 20, 97, 61}, {0, 59, 97, 61}};
    constexpr int Frames = 30; // about 270 KB through a stage of about 90
    for (int frame = 0; frame < Frames; ++frame) {
        draw(frame);
        const Rect& r = parts[frame % 5];
        s->Present(&r);
    }
    // Each pixel shows the last frame presented where it is.
    std::vector<int> lastFrame(W * H, -1);
    for (int frame = 0; frame < Frames; ++frame) {
        const Rect& r = parts[frame % 5];
        for (int y = H - r.bottom; y < H - r.top; ++y)
            for (int x = r.left & ~3; x < std::min(W, (r.right + 3) & ~3); ++x)
                lastFrame[y * W + x] = frame;
    }
    const std::vector<uint32_t> shown = ReadWindow(&w, W, H);
    ASSERT_EQ(shown.size(), size_t(W * H));
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t want = ScreenPixel(colour(lastFrame[y * W + x], x, y));
            if (shown[y * W + x] != want && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shown[y * W + x]
                              << " instead of " << want << " (frame " << std::dec << lastFrame[y * W + x]
                              << ")";
        }
    EXPECT_EQ(wrong, 0);
    w.DestroyWindow();
}

// A frame drawn in bands ends its batch at EndDraw on every kind of
// surface: what no Present drew is drawn then (and the automatic count
// learns the frame's work there, as it does nowhere else).
TEST_F(ScreenTest, EveryKindDrawsItsBatchAtTheEndOfTheFrame) {
    const int W = 40, H = 30;
    PlumeSetBandThreads(2);
    for (Kind kind : {Kind::Shared, Kind::BackingStore, Kind::Plain}) {
        SCOPED_TRACE(static_cast<int>(kind));
        if (kind == Kind::Shared && !ServerTakesSharedMemory()) continue;
        if (kind == Kind::BackingStore && GetScreenCaps().depth <= 8) continue;
        UseDeep(true);
        SurfaceWindow w;
        ASSERT_TRUE(w.Open(W, H));
        WaitExposed(&w);
        if (kind == Kind::BackingStore) UseRegion(w, new BackingStoreRegion(0, GetScreenCaps()), W, H);
        if (kind == Kind::Plain) UseRegion(w, new SetDIBitsRegion(0, GetScreenCaps(), true), W, H);
        auto* s = dynamic_cast<ScreenRegion*>(w.region);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Depth(), 32);
        FillRows(s, 0, H, 0, 0);
        s->BeginDraw();
        s->SetColour(255, 255, 255, 0, 1.0, 0);
        const int32_t x = (W / 2) << 16, y = (H / 2) << 16;
        s->FillQuad({-x, -y}, {x, -y}, {x, y}, {-x, y});
        s->EndDraw();
        const auto* px = static_cast<const uint8_t*>(s->bits);
        EXPECT_EQ(px[0], 255) << "the frame's fill was not drawn by EndDraw";
        w.DestroyWindow();
    }
    PlumeSetBandThreads(1);
}

TEST_F(ScreenTest, DeepScreensGetTrueColourAndTransparencyWithOrWithoutSharedMemory) {
    if (GetScreenCaps().depth <= 8) GTEST_SKIP() << "a palettised screen";
    UseDeep(false);
    SurfaceWindow w(1);
    ASSERT_TRUE(w.Open(64, 32));
    auto* s = dynamic_cast<ScreenRegion*>(w.region);
    ASSERT_NE(s, nullptr);
    if (ServerTakesSharedMemory())
        EXPECT_NE(dynamic_cast<CreateDIBSectRegion*>(s), nullptr) << "shared memory is preferred";
    else
        EXPECT_NE(dynamic_cast<BackingStoreRegion*>(s), nullptr) << "no shared memory: the backing store";
    EXPECT_EQ(s->Depth(), 32);
    EXPECT_EQ(s->transparency, 1);
    w.DestroyWindow();
}

TEST_F(ScreenTest, WithTheRealSceneOnlyTheFirstFrameIsCopiedWhole) {
    UseDeep(false);
    CubeProfile profile;
    profile.Load();
    CubeAnimation animation(&profile);
    ASSERT_EQ(animation.BuildScene(), 1);
    PlatformWindow* opened = CCAnimationWnd::OpenPreview(&animation, profile.settings.transparency, 0);
    ASSERT_NE(opened, nullptr);
    auto* w = static_cast<CCAnimationWnd*>(opened);
    WaitExposed(w);
    auto* s = dynamic_cast<ScreenRegion*>(w->region);
    ASSERT_NE(s, nullptr);
    const uint64_t whole = uint64_t(s->GetRect()->right) * uint64_t(s->GetRect()->bottom);
    // Start from a surface the animation has not seen.
    animation.ForgetRegion();
    s->presentedPixels = 0;
    w->RedrawNow();
    EXPECT_GE(s->presentedPixels, whole) << "the first frame presents the whole surface";
    uint64_t most = 0;
    for (uint32_t t = 1; t <= 20; ++t) {
        animation.Tick(t * 20);
        s->presentedPixels = 0;
        w->RedrawNow();
        most = std::max(most, s->presentedPixels);
    }
    EXPECT_GT(most, 0u) << "the scene moves";
    EXPECT_LT(most, whole / 2) << "later frames copy only what changed";
    w->DestroyWindow();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    InstallQtWindowBackend();
    SetDefaultDib(LoadDibResource(IDB_LOGO));
    if (!InitRenderGlobals()) return 1;
    const int result = RUN_ALL_TESTS();
    ClearRedrawList();
    FreeRenderGlobals();
    return result;
}
