// What photos cost: the frame with six photos as Image1..Image6 at
// 1920 x 1080, one texel a pixel (Smooth 0) against the halvings (Smooth 1);
// then a picture folder of thousands of photos, run on the saver's own clock:
// how soon the first frame comes, how steady the frames stay while the
// pictures load, and how much memory the process holds.
//   pictures_bench [FOLDER_PICTURES] [SECONDS] [smooth|folder|folder-only]
// (each part alone in its own process gives the cleanest memory figures;
// folder-only runs the folder scene without its no-folder twin).
// The photos are generated once into $TMPDIR/pavo_pictures_bench/.
#include "tools/renderjob.h"

#include "platform/picturereader.h"
#include "settings/profile.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A photo-like picture: gradients and a few hundred random shapes, so JPEG
// has real work to do.
bool WritePhoto(const fs::path& path, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(int(random() % 360), 120, 250));
    sky.setColorAt(1, QColor::fromHsv(int(random() % 360), 200, 80));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 300; ++i) {
        painter.setBrush(QColor::fromHsv(int(random() % 360), int(random() % 256), int(random() % 256)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(int(random() % width), int(random() % height), int(random() % 200),
                            int(random() % 200));
    }
    painter.end();
    return image.save(QString::fromStdString(path.string()), "JPEG", 85);
}

// Makes count photos of width x height in folder unless they are there.
bool Photos(const fs::path& folder, int count, int width, int height) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("photo" + std::to_string(i) + ".jpg");
        if (!fs::exists(path) && !WritePhoto(path, width, height, unsigned(i))) return false;
    }
    return true;
}

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The share q (0 to 1) of the frames that are at most this slow.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    const int folderCount = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::string part = argc > 3 ? argv[3] : "";
    const fs::path root = fs::temp_directory_path() / "pavo_pictures_bench";
    const std::string ini = (root / "profile.ini").string();
    std::printf("making the photos (once)...\n");
    std::fflush(stdout);
    if (!Photos(root / "six", 6, 4000, 3000) || !Photos(root / "folder", folderCount, 1600, 1200)) {
        std::fprintf(stderr, "pictures_bench: cannot write the photos in %s\n", root.c_str());
        return 1;
    }
    InstallPictureReader();
    RenderOptions options;
    std::string error;
    if (!PrepareRenderer(options, error)) {
        std::fprintf(stderr, "pictures_bench: %s\n", error.c_str());
        return 1;
    }

    options.width = 1920;
    options.height = 1080;
    if (part.empty() || part == "smooth") {
        std::printf("\nsix 4000x3000 photos as Image1..Image6, default scene, 1920x1080, 200 frames\n");
        std::printf("%-6s %-7s %10s %10s\n", "depth", "smooth", "median_ms", "min_ms");
        options.frames = 200;
        for (int depth : {32, 8}) {
            for (int smooth : {0, 1}) {
                std::ofstream profile(ini);
                profile << "[Cube]\n";
                for (int k = 0; k < 6; ++k)
                    profile << "Image" << k + 1 << "="
                            << (root / "six" / ("photo" + std::to_string(k) + ".jpg")).string() << "\n";
                profile << "[General]\nSmooth=" << smooth << "\n";
                profile.close();
                SetProfilePath(ini);
                options.depth = depth;
                const RenderResult r = RunFrames(options, nullptr, nullptr);
                if (!r.error.empty()) {
                    std::fprintf(stderr, "pictures_bench: %s\n", r.error.c_str());
                    return 1;
                }
                std::printf("%-6d %-7d %10.3f %10.3f\n", depth, smooth, r.msMedian, r.msMin);
                std::fflush(stdout);
            }
        }
    }
    if (part == "smooth") return 0;

    std::printf("\na folder of %d 1600x1200 photos, 4 cubes, 1920x1080 32-bit, %d s on the saver's clock\n",
                folderCount, seconds);
    std::printf("%-6s %9s %10s %8s %8s %12s %13s %12s %9s\n", "folder", "first_ms", "median_ms", "p99_ms",
                "max_ms", "over_2x_med", "over_2x_first", "resident_kb", "peak_kb");
    options.depth = 32;
    options.realClock = true;
    options.frames = seconds * 1000 / 15;
    for (bool withFolder : {false, true}) {
        if (part == "folder-only" && !withFolder) continue;
        std::ofstream(ini) << "[Cube]\nNumber=4\n"
                           << (withFolder ? "Folder=" + (root / "folder").string() + "\n" : std::string())
                           << "[General]\nSmooth=1\n";
        SetProfilePath(ini);
        const RenderResult r = RunFrames(options, nullptr, nullptr);
        if (!r.error.empty()) {
            std::fprintf(stderr, "pictures_bench: %s\n", r.error.c_str());
            return 1;
        }
        // Frames after the first (which draws the whole surface).
        const std::vector<double> later(r.frameMs.begin() + 1, r.frameMs.end());
        const double median = Quantile(later, 0.5);
        auto slow = [&](size_t frames) {
            return long(std::count_if(later.begin(), later.begin() + long(std::min(frames, later.size())),
                                      [&](double ms) { return ms > 2 * median; }));
        };
        // The first 3 s (200 frames) are when the faces' first pictures load.
        std::printf("%-6s %9.1f %10.3f %8.3f %8.3f %12ld %13ld %12ld %9ld\n", withFolder ? "yes" : "no",
                    r.msToFirstFrame, median, Quantile(later, 0.99),
                    *std::max_element(later.begin(), later.end()), slow(later.size()), slow(200),
                    ResidentKb(), PeakKb());
        if (withFolder)
            std::printf("pictures: %d files, %d opened, %d shown\n", r.folderFiles, r.folderOpened,
                        r.folderShown);
        std::fflush(stdout);
    }
    return 0;
}
