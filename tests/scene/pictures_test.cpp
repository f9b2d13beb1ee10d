// The cubes' pictures over many frames: folder pictures that change only
// where nobody sees it, a set of them per surface, and smooth faces.
#include "images/dib.h"
#include "images/faceimage.h"
#include "images/picturefolder.h"
#include "render/tiledimage.h"
#include "scene/cubeanimation.h"
#include "scene/frameclock.h"
#include "scene/imagecube.h"
#include "scene/scenerandom.h"
#include "scene/solid.h"
#include "scene/view.h"
#include "settings/profile.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class CubePicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneRandomState = 1;
        FrameClock = 0;
        SetProfilePath((std::filesystem::temp_directory_path() / "pavo_scene_pictures_absent.ini").string());
        InitRenderGlobals();
        SetDefaultDib(LoadDibResource(IDB_LOGO));
    }
    void TearDown() override {
        SceneRandomState = 1;
        FrameClock = 0;
        DeleteAllImages();
    }
    static void Frame(CubeAnimation& a, MemoryRegion& s, CCAnimationView* view) {
        s.BeginDraw();
        a.Render(&s, view);
        s.EndDraw();
    }
};

// Hands out a new small picture on every call but every fifth (not ready).
class CountingSource : public PictureSource {
  public:
    FaceImage* Take() override {
        if (++calls % 5 == 0 && sometimesNotReady) return nullptr;
        auto* image = new BitmapImage("picture " + std::to_string(calls), NewRgb32Dib(8, 8));
        out.insert(image);
        return image;
    }
    void Give(FaceImage* image) override {
        if (!image) return;
        EXPECT_EQ(out.erase(image), 1u) << "given back twice or never handed out";
        ReleaseImage(image);
    }
    int calls = 0;
    bool sometimesNotReady = true;
    std::set<FaceImage*> out;
};

bool Facing(const ImageCube& cube, int k) {
    PlumePoint p[4];
    return FaceCorners(cube.projected, cube.faces[k].vertex, p) && FacesViewer(p[0], p[1], p[2]);
}

struct FolderRun {
    int changes = 0;
    std::set<std::string> shown; // names of the pictures that faced the viewer
};

// Frames 0..frames-1 of the animation on one surface (picture set 0),
// checking every cube's folder faces: a picture changes only while its face
// is turned away, after kMinShownMs on screen, and never on a fixed face.
FolderRun RunFolderFaces(CubeAnimation& a, MemoryRegion& s, CCAnimationView* view, int frames,
                         const std::function<void()>& beforeFrame = {}) {
    FolderRun run;
    std::map<const FaceImage*, uint32_t> firstSeen; // picture -> clock of its first frame facing the viewer
    for (int i = 0; i < frames; ++i) {
        if (beforeFrame) beforeFrame();
        FrameClock = 15u * uint32_t(i);
        a.sceneTime = 0.02 * i;
        // The list is in depth order, which drawing may change.
        std::map<const ImageCube::Face*, FaceImage*> before;
        for (ThreeDObject* o = a.objects.head; o; o = o->next)
            for (const ImageCube::Face& face : static_cast<ImageCube*>(o)->faces)
                before[&face] = face.folder[0].image;
        s.BeginDraw();
        a.Render(&s, view);
        s.EndDraw();
        for (ThreeDObject* o = a.objects.head; o; o = o->next) {
            const auto& cube = *static_cast<ImageCube*>(o);
            for (int k = 0; k < 6; ++k) {
                FaceImage* now = cube.faces[k].folder[0].image;
                FaceImage* was = before[&cube.faces[k]];
                if (!cube.faces[k].fromFolder) {
                    EXPECT_EQ(now, nullptr) << "a fixed face never takes folder pictures";
                    continue;
                }
                if (now != was && was) {
                    ++run.changes;
                    EXPECT_FALSE(Facing(cube, k)) << "face " << k << " changed in sight at frame " << i;
                    const auto seen = firstSeen.find(was);
                    EXPECT_NE(seen, firstSeen.end()) << "a picture replaced before anybody saw it";
                    if (seen != firstSeen.end()) {
                        EXPECT_GE(FrameClock - seen->second, ImageCube::kMinShownMs);
                        firstSeen.erase(seen); // its address may come back with another picture
                    }
                }
                if (now && Facing(cube, k) && !(k == 0 && cube.showLogo)) {
                    firstSeen.emplace(now, FrameClock);
                    run.shown.insert(now->name);
                }
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    return run;
}

TEST_F(CubePicturesTest, FolderPicturesChangeOnlyWhileTurnedAwayAfterTenSecondsOnScreen) {
    CountingSource source;
    BitmapImage fixed("fixed", NewRgb32Dib(4, 4));
    FaceImage* images[6] = {nullptr, nullptr, &fixed, nullptr, nullptr, nullptr};
    CubePictures pictures;
    pictures.folder = &source;
    pictures.fixed[2] = true;
    CubeAnimation a;
    a.CreateObjects(0, 0, 0, 0, 1, 1.25, 1.0, images, &pictures);
    auto* cube = dynamic_cast<ImageCube*>(a.objects.head);
    ASSERT_TRUE(cube);
    std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, 160, 120}));
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, 160, 120}), 1);
    // Two minutes of scene, the source now and then not ready.
    EXPECT_GE(RunFolderFaces(a, s, view.get(), 8000).changes, 20);

    // A second surface gets a set of its own, all different from the first's.
    source.sometimesNotReady = false;
    MemoryRegion other(0, 32);
    ASSERT_EQ(other.Create(nullptr, {0, 0, 160, 120}), 1);
    Frame(a, other, view.get());
    for (int k : {0, 1, 3, 4, 5}) {
        EXPECT_TRUE(cube->faces[k].folder[1].image) << k;
        EXPECT_NE(cube->faces[k].folder[1].image, cube->faces[k].folder[0].image) << k;
    }
    // Surfaces that come and go hold at most kPictureSets sets between them.
    std::vector<std::unique_ptr<MemoryRegion>> more;
    for (int n = 0; n < 12; ++n) {
        more.push_back(std::make_unique<MemoryRegion>(0, 32));
        ASSERT_EQ(more.back()->Create(nullptr, {0, 0, 160, 120}), 1);
        Frame(a, *more.back(), view.get());
    }
    EXPECT_LE(source.out.size(), size_t(5 * ImageCube::kPictureSets));
    a.objects.DeleteAll();
    EXPECT_TRUE(source.out.empty()) << "the cube gives every picture back";
}

void WriteBmp(const std::filesystem::path& path, int width, int height, uint8_t shade) {
    BITMAPINFOHEADER* dib = NewRgb32Dib(width, height);
    std::memset(DibBits(dib), shade, dib->biSizeImage);
    const BITMAPFILEHEADER file{0x4D42, uint32_t(14 + 40 + dib->biSizeImage), 0, 0, 54};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(dib), std::streamsize(40 + dib->biSizeImage));
    FreeDib(dib);
}

// The real folder over 60 bitmaps (a third in a subfolder) and broken files,
// two cubes, a long run: most pictures reach a face, none in sight.
TEST_F(CubePicturesTest, AFolderOfSixtyPicturesKeepsChangingUnseen) {
    namespace fs = std::filesystem;
    // A folder of this process's own: builds and worktrees run this test at
    // the same time, and one would delete the other's pictures.
    const fs::path dir = fs::temp_directory_path() / ("pavo_scene_folder_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%sp%d.bmp", i % 3 ? "" : "sub/", i);
        WriteBmp(dir / name, 16 + i % 7, 12, uint8_t(4 * i));
    }
    std::ofstream(dir / "broken.bmp") << "BM broken";
    std::ofstream(dir / "sub" / "empty.dib");
    PictureFolderOptions options;
    options.folder = dir.string();
    options.seed = 7;
    options.minSide = 0; // small pictures, quick to draw
    PictureFolder folder(options);
    CubePictures pictures;
    pictures.folder = &folder;
    pictures.smooth = 1;
    CubeAnimation a;
    a.CreateObjects(0, 0, 0, 0, 2, 1.25, 1.0, nullptr, &pictures);
    std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, 160, 120}));
    MemoryRegion s(0, 32);
    ASSERT_EQ(s.Create(nullptr, {0, 0, 160, 120}), 1);
    const FolderRun run = RunFolderFaces(a, s, view.get(), 8000, [&] { folder.WaitReady(10000); });
    EXPECT_GE(run.shown.size(), 40u);
    const PictureFolder::Status status = folder.GetStatus();
    EXPECT_EQ(status.opened, 60);
    EXPECT_EQ(std::set<std::string>(status.failed.begin(), status.failed.end()),
              (std::set<std::string>{(dir / "broken.bmp").string(), (dir / "sub" / "empty.dib").string()}));
    a.objects.DeleteAll();
    fs::remove_all(dir);
}

// Folder pictures are kept at FacePixelsAtMost texels: no face edge may ever
// be drawn longer than that (the picture would be enlarged), and the bound
// should not be much more than the longest edge seen.
TEST(FacePixelsAtMost, BoundsEveryFaceEdgeOverAWholeOrbit) {
    for (double size : {0.5, 1.25, 6.0}) {
        SCOPED_TRACE(size);
        CubeAnimation a;
        a.CreateObjects(0, 0, 0, 0, 1, size, 1.0, nullptr);
        auto* cube = static_cast<ImageCube*>(a.objects.head);
        std::unique_ptr<CCAnimationView> view(a.CreateView({0, 0, 1920, 1080}));
        const auto* camera = static_cast<CC3DView*>(view.get());
        double longest = 0;
        for (int i = 0; i < 3000; ++i) { // a whole orbit and more, tumbling
            cube->Animate(0.02 * i, camera->viewMatrix, camera->projection);
            for (const ImageCube::Face& face : cube->faces) {
                PlumePoint p[4];
                if (!FaceCorners(cube->projected, face.vertex, p)) continue;
                for (int e = 0; e < 4; ++e)
                    longest = std::fmax(longest, std::hypot(double(p[e].x) - p[(e + 1) % 4].x,
                                                            double(p[e].y) - p[(e + 1) % 4].y) /
                                                     65536.0);
            }
        }
        const int32_t bound = CubeAnimation::FacePixelsAtMost(size, 1920);
        EXPECT_LE(longest, bound);
        EXPECT_GT(longest, 0.8 * bound);
    }
}

// A 1024 x 1024 checkerboard of single black and white texels.
BITMAPINFOHEADER* Checkerboard() {
    BITMAPINFOHEADER* dib = NewRgb32Dib(1024, 1024);
    uint8_t* bits = DibBits(dib);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            std::memset(bits + (size_t(y) * 1024 + x) * 4, (x + y) % 2 ? 255 : 0, 3);
    return dib;
}

// The spread (standard deviation of the grey level) over the inner part of
// the largest face turned toward the viewer.
double FaceSpread(const ImageCube& cube, const MemoryRegion& s) {
    int best = -1;
    double bestArea = 0;
    PlumePoint corners[4] = {};
    for (int k = 0; k < 6; ++k) {
        PlumePoint p[4];
        if (!FaceCorners(cube.projected, cube.faces[k].vertex, p) || !FacesViewer(p[0], p[1], p[2])) continue;
        const double area = std::fabs(double(p[2].x - p[0].x) * double(p[3].y - p[1].y) -
                                      double(p[3].x - p[1].x) * double(p[2].y - p[0].y));
        if (area > bestArea) {
            bestArea = area;
            best = k;
            std::copy(p, p + 4, corners);
        }
    }
    EXPECT_GE(best, 0);
    const int w = s.GetRect()->right, h = s.GetRect()->bottom;
    double sum = 0, squares = 0;
    int n = 0;
    for (double u = 0.25; u <= 0.75; u += 0.025)
        for (double v = 0.25; v <= 0.75; v += 0.025) {
            // Bilinear over the corners P0, P1, P2, P3 (16.16, origin at the centre, y up).
            auto at = [&](auto get) {
                return (1 - u) * (1 - v) * get(corners[0]) + u * (1 - v) * get(corners[1]) +
                       u * v * get(corners[2]) + (1 - u) * v * get(corners[3]);
            };
            const int x = w / 2 + int(at([](PlumePoint p) { return double(p.x); }) / 65536.0);
            const int row = h / 2 + int(at([](PlumePoint p) { return double(p.y); }) / 65536.0);
            const auto* pixel = static_cast<const uint8_t*>(s.bits) + size_t(row) * s.Stride();
            double grey;
            if (s.Depth() == 8) {
                const PALETTEENTRY& e = SharedPalette.palPalEntry[pixel[x]];
                grey = (e.peRed + e.peGreen + e.peBlue) / 3.0;
            } else {
                grey = (pixel[4 * x] + pixel[4 * x + 1] + pixel[4 * x + 2]) / 3.0;
            }
            sum += grey;
            squares += grey * grey;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(std::fmax(0.0, squares / n - mean * mean));
}

// One cube of size 1.25 with these faces and no boxes, seen at 320 x 240.
std::unique_ptr<CCAnimationView> OneCube(CubeAnimation& a, FaceImage* const* images,
                                         const CubePictures& pictures) {
    SceneRandomState = 1;
    a.CreateObjects(0, 0, 0, 0, 1, 1.25, 1.0, images, &pictures);
    return std::unique_ptr<CCAnimationView>(a.CreateView({0, 0, 320, 240}));
}

TEST_F(CubePicturesTest, ASmoothFaceShowsAFineCheckerboardAsEvenGrey) {
    BitmapImage board("board", Checkerboard());
    FaceImage* images[6] = {&board, &board, &board, &board, &board, &board};
    for (int depth : {32, 8}) {
        double spread[2];
        for (int smooth : {0, 1}) {
            SCOPED_TRACE(testing::Message() << depth << " bit, Smooth " << smooth);
            CubePictures pictures;
            pictures.smooth = smooth;
            CubeAnimation a;
            std::unique_ptr<CCAnimationView> view = OneCube(a, images, pictures);
            MemoryRegion s(0, depth);
            ASSERT_EQ(s.Create(nullptr, {0, 0, 320, 240}), 1);
            a.sceneTime = 0.6;
            Frame(a, s, view.get());
            spread[smooth] = FaceSpread(*dynamic_cast<ImageCube*>(a.objects.head), s);
        }
        // Each pixel one texel, black or white: the pattern, aliased. Each
        // the average of the ~40 x 40 texels it covers: one grey.
        EXPECT_GT(spread[0], 40.0) << depth;
        EXPECT_LT(spread[1], depth == 8 ? 12.0 : 3.0) << depth;
    }
}

// A surface that notes every picture it is asked to fill from.
class NotingRegion : public MemoryRegion {
  public:
    using MemoryRegion::MemoryRegion;
    void SetBitmapFill(const FacePicture& image, PlumePoint p1, PlumePoint p2, PlumePoint p3, PlumePoint p4,
                       double brightness, int32_t fillMode, int32_t transparencyArg,
                       int32_t reserved) override {
        fills.push_back(image);
        MemoryRegion::SetBitmapFill(image, p1, p2, p3, p4, brightness, fillMode, transparencyArg, reserved);
    }
    std::vector<FacePicture> fills;
};

TEST_F(CubePicturesTest, StillFacesAreFilledFromTheTiledCopyOfTheLevelTheyShow) {
    TileDefaultDib();
    BitmapImage board("board", Checkerboard());
    FaceImage* images[6] = {&board, nullptr, &board, nullptr, &board, nullptr};
    for (int smooth : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "Smooth " << smooth);
        CubePictures pictures;
        pictures.smooth = smooth;
        CubeAnimation a;
        std::unique_ptr<CCAnimationView> view = OneCube(a, images, pictures);
        NotingRegion s(0, 32);
        ASSERT_EQ(s.Create(nullptr, {0, 0, 320, 240}), 1);
        std::set<int32_t> widths;
        for (int i = 0; i < 50; ++i) {
            a.sceneTime = 0.1 * i;
            Frame(a, s, view.get());
        }
        ASSERT_FALSE(s.fills.empty());
        for (const FacePicture& fill : s.fills) {
            ASSERT_TRUE(fill.tiled);
            EXPECT_EQ(fill.tiled->header.biWidth, fill.dib->biWidth);
            EXPECT_EQ(fill.tiled->header.biHeight, fill.dib->biHeight);
            widths.insert(fill.dib->biWidth);
        }
        if (smooth)
            EXPECT_GT(widths.size(), 2u) << "levels of the board and of the logo";
        else
            EXPECT_EQ(widths, (std::set<int32_t>{1024, GetDefaultDib()->biWidth}));
    }
}

} // namespace
