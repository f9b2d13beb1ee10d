// Opening face images through the installed picture decoder.
#include "images/picturedecoder.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

// The decoder is read by picture-folder workers while the program (or a
// test) installs another.
std::atomic<PictureDecoder> installedDecoder{nullptr};
// Guards the suffix list. The decoder is atomic, so decoding threads read it without this lock.
std::mutex suffixLock;
std::vector<std::string> decoderSuffixes;

// Gives OpenBitmapImageWith a function that takes only a name, filling in the decoder installed at
// the time of the call.
BITMAPINFOHEADER* DecodeNamedFile(const char* fileName) {
    return DecodeNamedPicture(installedDecoder, fileName);
}

} // namespace

void SetPictureDecoder(PictureDecoder decoder, std::vector<std::string> suffixes) {
    // Held over both assignments, so two simultaneous calls cannot leave one's decoder with the
    // other's suffixes.
    std::lock_guard<std::mutex> hold(suffixLock);
    installedDecoder = decoder;
    decoderSuffixes = decoder ? std::move(suffixes) : std::vector<std::string>();
}

PictureDecoder GetPictureDecoder() {
    return installedDecoder;
}

std::vector<std::string> PictureFileSuffixes() {
    std::vector<std::string> all{"bmp", "dib"};
    std::lock_guard<std::mutex> hold(suffixLock);
    for (const std::string& s : decoderSuffixes)
        if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
    return all;
}

BITMAPINFOHEADER* DecodePictureFile(const PictureRequest& request, PictureOutcome* outcome) {
    PictureOutcome ignored;
    if (!outcome) outcome = &ignored;
    *outcome = PictureOutcome::kUnreadable;
    // Loaded once, so the decoder tested for null is the one called, even if another thread
    // replaces it in between.
    const PictureDecoder decode = installedDecoder;
    if (!decode || request.fd < 0) return nullptr;
    BITMAPINFOHEADER* dib = decode(request, outcome);
    // A decoder that returns null yet reports success must not pass as decoded to a caller that
    // looks at the outcome alone.
    if (!dib && *outcome == PictureOutcome::kDecoded) *outcome = PictureOutcome::kUnreadable;
    return dib;
}

BITMAPINFOHEADER* DecodeNamedPicture(PictureDecoder decoder, const char* fileName) {
    if (!decoder) return nullptr;
    PictureRequest request;
    // The descriptor belongs to this function and is closed below whether or not decoding worked.
    // DecodePictureFile, in contrast, leaves its descriptor to the caller.
    request.fd = OpenPictureFile(fileName);
    if (request.fd < 0) return nullptr;
    request.fileName = fileName;
    PictureOutcome outcome;
    BITMAPINFOHEADER* dib = decoder(request, &outcome);
    ::close(request.fd);
    return dib;
}

FaceImage* OpenPictureImage(std::string_view name) {
    // Tested before the name is looked up, so with no decoder even an image already shared under
    // that name is not returned.
    if (!GetPictureDecoder()) return nullptr;
    return OpenBitmapImageWith(name, &DecodeNamedFile);
}
