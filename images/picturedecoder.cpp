// Opening face images through the installed picture decoder.
#include "images/picturedecoder.h"

#include <sys/stat.h>

namespace {

PictureDecoder installedDecoder = nullptr;

BITMAPINFOHEADER* DecodeRegularFile(const char* fileName) {
    // Only regular files: a decoder opening a FIFO would wait for a writer.
    struct stat info;
    if (::stat(fileName, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return installedDecoder(fileName);
}

} // namespace

void SetPictureDecoder(PictureDecoder decoder) {
    installedDecoder = decoder;
}

FaceImage* OpenPictureImage(std::string_view name) {
    if (!installedDecoder) return nullptr;
    return OpenBitmapImageWith(name, &DecodeRegularFile);
}
