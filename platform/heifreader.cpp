// libheif: the primary image decoded to interleaved RGBA, its EXIF block,
// and the one question libheif leaves open, which orientation holds.
#include "platform/heifreader.h"

#include "platform/picturecaption.h"

#include <libheif/heif.h>

#include <QTransform>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

// The biggest metadata box we look through for transforms.
constexpr uint64_t kMaxMetaBox = 16u << 20;

uint64_t BigEndian(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// Whether the file's 'meta' box holds a turn or a mirror ('irot', 'imir'):
// libheif applies those, and a writer that set them means them, not EXIF.
bool HasTransforms(const char* fileName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "rb"), &std::fclose);
    if (!file) return false;
    uint8_t head[16];
    while (std::fread(head, 1, 8, file.get()) == 8) {
        uint64_t size = BigEndian(head, 4), headSize = 8;
        if (size == 1) {
            if (std::fread(head + 8, 1, 8, file.get()) != 8) return false;
            size = BigEndian(head + 8, 8);
            headSize = 16;
        }
        if (size != 0 && size < headSize) return false;
        const bool meta = std::memcmp(head + 4, "meta", 4) == 0;
        if (meta) {
            if (size == 0 || size - headSize > kMaxMetaBox) return false;
            std::vector<uint8_t> box(size - headSize);
            if (std::fread(box.data(), 1, box.size(), file.get()) != box.size()) return false;
            for (size_t i = 0; i + 4 <= box.size(); ++i)
                if (std::memcmp(&box[i], "irot", 4) == 0 || std::memcmp(&box[i], "imir", 4) == 0) return true;
            return false;
        }
        if (size == 0 || std::fseek(file.get(), long(size - headSize), SEEK_CUR) != 0) return false;
    }
    return false;
}

Handle PrimaryImage(heif_context* context) {
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) return nullptr;
    return Handle(handle);
}

} // namespace

bool IsHeifFile(const char* fileName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "rb"), &std::fclose);
    if (!file) return false;
    uint8_t head[32];
    const size_t n = std::fread(head, 1, sizeof head, file.get());
    return n >= 12 && heif_check_filetype(head, int(n)) == heif_filetype_yes_supported;
}

QImage ReadHeifPicture(const char* fileName, int64_t maxPixels) {
    Context context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), fileName, nullptr).code != heif_error_Ok)
        return {};
    Handle handle = PrimaryImage(context.get());
    if (!handle) return {};
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width < 1 || height < 1 || int64_t(width) * height > maxPixels) return {};
    heif_image* decoded = nullptr;
    // No options: libheif applies the file's turns and mirrors.
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return {};
    Image image(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w < 1 || h < 1 || int64_t(w) * h > maxPixels) return {};
    QImage picture(plane, w, h, stride, QImage::Format_RGBA8888);
    picture = picture.copy(); // the plane goes with the decoded image
    if (picture.isNull() || HasTransforms(fileName)) return picture;
    return OrientedByExif(picture, ExifOrientation(ReadHeifExif(fileName)));
}

std::string ReadHeifExif(const char* fileName) {
    Context context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), fileName, nullptr).code != heif_error_Ok)
        return {};
    Handle handle = PrimaryImage(context.get());
    if (!handle) return {};
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1) return {};
    const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    if (size < 4 || size > kMaxMetaBox) return {};
    std::string block(size, '\0');
    if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok) return {};
    // Four bytes give the offset of the TIFF header after them.
    const uint64_t offset = BigEndian(reinterpret_cast<const uint8_t*>(block.data()), 4);
    if (offset > size - 4) return {};
    return block.substr(4 + offset);
}
