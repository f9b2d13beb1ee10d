// Opening face images through the installed picture decoder.
#include "images/picturedecoder.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

PictureDecoder installedDecoder = nullptr;
PictureCaptioner installedCaptioner = nullptr;
std::vector<std::string> decoderSuffixes;

BITMAPINFOHEADER* DecodeRegularFile(const char* fileName) {
    // Only regular files: a decoder opening a FIFO would wait for a writer.
    struct stat info;
    if (::stat(fileName, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return installedDecoder(fileName, MaxPictureSide);
}

} // namespace

void SetPictureDecoder(PictureDecoder decoder, std::vector<std::string> suffixes) {
    installedDecoder = decoder;
    decoderSuffixes = decoder ? std::move(suffixes) : std::vector<std::string>();
}

PictureDecoder GetPictureDecoder() {
    return installedDecoder;
}

std::vector<std::string> PictureFileSuffixes() {
    std::vector<std::string> all{"bmp", "dib"};
    for (const std::string& s : decoderSuffixes)
        if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
    return all;
}

FaceImage* OpenPictureImage(std::string_view name) {
    if (!installedDecoder) return nullptr;
    return OpenBitmapImageWith(name, &DecodeRegularFile);
}

void SetPictureCaptioner(PictureCaptioner captioner) {
    installedCaptioner = captioner;
}

PictureCaptioner GetPictureCaptioner() {
    return installedCaptioner;
}
