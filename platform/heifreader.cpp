// libheif: the primary image decoded to interleaved RGB, its EXIF block,
// and the one question libheif leaves open, which orientation holds.
#include "platform/heifreader.h"

#include "platform/picturecaption.h"

#include <libheif/heif.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

uint64_t BigEndian(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// Whether the file's 'meta' box holds a turn or a mirror ('irot', 'imir'):
// libheif applies those, and a writer that set them means them, not EXIF.
bool HasTransforms(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (uint64_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = BigEndian(data + at, 4), head = 8;
        if (size == 1) {
            if (at + 16 > bytes.size()) return false;
            size = BigEndian(data + at + 8, 8);
            head = 16;
        } else if (size == 0) {
            size = bytes.size() - at; // to the end of the file
        }
        if (size < head || size > bytes.size() - at) return false;
        if (std::memcmp(data + at + 4, "meta", 4) == 0) {
            const std::string_view meta(bytes.data() + at + head, size - head);
            return meta.find("irot") != std::string_view::npos || meta.find("imir") != std::string_view::npos;
        }
        at += size;
    }
    return false;
}

// The context over bytes (not copied: they outlive it) and its primary image.
bool Open(const std::string& bytes, Context& context, Handle& handle) {
    context.reset(heif_context_alloc());
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok)
        return false;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return false;
    handle.reset(primary);
    return true;
}

std::string ExifOf(heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > size_t(MaxHeifFileBytes)) return {};
    std::string block(size, '\0');
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
    // Four bytes give the offset of the TIFF header after them.
    const uint64_t offset = BigEndian(reinterpret_cast<const uint8_t*>(block.data()), 4);
    if (offset > size - 4) return {};
    return block.substr(4 + offset);
}

} // namespace

bool IsHeifData(const void* data, size_t size) {
    return size >= 12 && heif_check_filetype(static_cast<const uint8_t*>(data),
                                             int(std::min<size_t>(size, 64))) == heif_filetype_yes_supported;
}

bool IsHeifFile(const char* fileName) {
    const int fd = OpenPictureFile(fileName);
    if (fd < 0) return false;
    uint8_t head[64];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n > 0 && IsHeifData(head, size_t(n));
}

QImage DecodeHeif(const std::string& bytes, int minSide, PictureOutcome* outcome) {
    *outcome = PictureOutcome::kUnreadable;
    Context context;
    Handle handle;
    if (!Open(bytes, context, handle)) return {};
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width < 1 || height < 1) return {};
    if (width < minSide && height < minSide) {
        *outcome = PictureOutcome::kTooSmall;
        return {};
    }
    // The file, the decoder's planes (4:2:0, one or two bytes a sample as the
    // file has them) and the 32-bit picture they become, which is the
    // picture handed on: a phone's 24-megapixel photo fits.
    const int64_t pixels = int64_t(width) * height;
    const int64_t sampleBytes = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8 ? 2 : 1;
    if (pixels > MaxStoredPicturePixels ||
        int64_t(bytes.size()) + pixels * 3 / 2 * sampleBytes + pixels * 4 > PictureDecodeBudget) {
        *outcome = PictureOutcome::kOverBudget;
        return {};
    }
    heif_image* decoded = nullptr;
    // No options: libheif applies the file's turns and mirrors.
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return {};
    Image image(decoded);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w < 1 || h < 1 || int64_t(w) * h > pixels || stride < 4 * w) return {};
    // Red and blue exchanged in place, and the plane handed to the picture
    // with its release: no second copy of the whole photo.
    for (int y = 0; y < h; ++y)
        for (uint8_t *p = plane + int64_t(y) * stride, *end = p + 4 * w; p < end; p += 4)
            std::swap(p[0], p[2]);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    QImage picture(
        plane, w, h, stride, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
        [](void* released) { heif_image_release(static_cast<heif_image*>(released)); }, image.get());
    if (picture.isNull()) return {};
    image.release(); // the picture's now
    if (!HasTransforms(bytes)) picture = OrientedByExif(picture, ExifOrientation(ExifOf(handle.get())));
    *outcome = PictureOutcome::kDecoded;
    return picture;
}

std::string HeifExif(const std::string& bytes) {
    Context context;
    Handle handle;
    return Open(bytes, context, handle) ? ExifOf(handle.get()) : std::string();
}

std::string ReadHeifExif(const char* fileName) {
    const int fd = OpenPictureFile(fileName);
    if (fd < 0) return {};
    struct stat info;
    std::string bytes;
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size <= MaxHeifFileBytes) {
        bytes.resize(size_t(info.st_size));
        if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
    }
    ::close(fd);
    return bytes.empty() ? std::string() : HeifExif(bytes);
}
