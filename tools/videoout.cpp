// The encoder reached through the plugin, into a temporary file beside the
// target that replaces it when complete.
#include "tools/videoout.h"

#include "images/videoimage.h"
#include "surface/memoryregion.h"
#include "surface/renderglobals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every encoder call gets a buffer of this size for its reason; the encoder cuts longer text to
// fit.
constexpr int32_t kErrorSize = 256;

// The encoder's reasons name the file it was given; the user gave another.
std::string Named(std::string reason, const std::string& temporary, const std::string& target) {
    // The search resumes where the replacement began. It ends because the temporary name is longer
    // than the target, so each round shortens the text.
    for (size_t at = reason.find(temporary); at != std::string::npos; at = reason.find(temporary, at))
        reason.replace(at, temporary.size(), target);
    return reason;
}

// A rename lasts through a crash only once the folder holding the name is synced too. This is best
// effort: by now the video is in place, so a failure goes unreported. The folder of "a.mp4" is
// ".", of "/a.mp4" is "/", of "/v/a.mp4" is "/v".
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

VideoOutput::~VideoOutput() {
    Abandon();
}

bool VideoOutput::Open(const std::string& path, PavoVideoEncoderSettings& settings, std::string& error) {
    void* library = OpenVideoPlugin();
    if (!library || !ResolvePavoVideoEncoderEntryPoints(
                        [library](const char* name) { return dlsym(library, name); }, entries)) {
        error = std::string("video output needs ") + PAVOVIDEO_LIBRARY_NAME +
                " with its encoder beside the program";
        return false;
    }
    // ".NAME.XXXXXX.EXT" in the target's folder (so the rename stays on one
    // file system), with the target's extension, by which the encoder picks
    // the container.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = base.rfind('.');
    // A dot at the front marks a hidden file, not an extension. For "out/clip.mp4" the parts are
    // "out/", "clip.mp4" and ".mp4", and the template is "out/.clip.mp4.XXXXXX.mp4".
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    std::string name = dir + "." + base + ".XXXXXX" + extension;
    // Fills in the X's inside name itself; the suffix length tells it where they end.
    const int fd = mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Only the reserved name matters here: the encoder opens the file again by its path.
    close(fd);
    // Set before the encoder is opened, since Named and Abandon need both names if that fails.
    target = path;
    temporary = name;
    // An existing video keeps its permissions; a new one gets the umask's.
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. A umask of 022
        // gives 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    char reason[kErrorSize] = {};
    encoder = entries.open(temporary.c_str(), &settings, reason, kErrorSize);
    if (!encoder) {
        error = Named(reason, temporary, target);
        Abandon();
        return false;
    }
    return true;
}

bool VideoOutput::Write(const MemoryRegion& surface, std::string& error) {
    // Rows stay bottom-up, in the surface's order, as the encoder starts from the last one.
    const void* bits = surface.bits;
    auto stride = static_cast<int32_t>(surface.Stride());
    if (surface.Depth() == 8) {
        const int w = surface.GetRect()->right, h = surface.GetRect()->bottom;
        converted.resize(static_cast<size_t>(w) * h); // once: every frame has the same size
        const auto* in = static_cast<const uint8_t*>(surface.bits);
        for (int row = 0; row < h; ++row) {
            const uint8_t* line = in + static_cast<size_t>(row) * surface.Stride();
            uint32_t* out = converted.data() + static_cast<size_t>(row) * w;
            for (int x = 0; x < w; ++x) {
                const PALETTEENTRY& e = SharedPalette.palPalEntry[line[x]];
                // Blue goes in the lowest byte: red 255, green 128, blue 0 becomes 0xFF8000.
                out[x] = uint32_t(e.peBlue) | uint32_t(e.peGreen) << 8 | uint32_t(e.peRed) << 16;
            }
        }
        bits = converted.data();
        stride = w * 4;
    }
    char reason[kErrorSize] = {};
    if (entries.write(encoder, bits, stride, reason, kErrorSize) == 0) return true;
    error = Named(reason, temporary, target);
    return false;
}

bool VideoOutput::Finish(std::string& error) {
    // Nothing was opened, or it has already been finished or abandoned.
    if (!encoder) return true;
    char reason[kErrorSize] = {};
    const bool closed = entries.close(encoder, reason, kErrorSize) == 0;
    // Closing frees the encoder even when it fails, so the pointer is dropped before Abandon could
    // close it a second time.
    encoder = nullptr;
    if (!closed) {
        error = Named(reason, temporary, target);
        Abandon();
        return false;
    }
    // On the disk before it replaces the old one, with the old one's
    // permissions (or the umask's).
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    // mkostemps made the file readable and writable by its owner alone, hence the fchmod.
    const bool synced = fd >= 0 && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced || rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot put the video in place of " + target + ": " + std::strerror(errno);
        Abandon();
        return false;
    }
    // The name is gone after the rename; clearing it leaves the destructor nothing to delete.
    temporary.clear();
    SyncFolderOf(target);
    return true;
}

// Can be called repeatedly and in any state, as each step clears what it released. The encoder is
// closed before its file is unlinked, and its reason is dropped because the video is unwanted.
void VideoOutput::Abandon() {
    if (encoder) {
        char ignored[kErrorSize];
        entries.close(encoder, ignored, kErrorSize);
        encoder = nullptr;
    }
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
}
