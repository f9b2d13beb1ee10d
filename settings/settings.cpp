// Loading, saving, parsing and formatting the settings record.
#include "settings/settings.h"

#include "base/messages.h"
#include "images/faceimage.h"
#include "images/picturedecoder.h"
#include "images/videoimage.h"

#include "settings/profile.h"
#include "settings/profiletext.h"
#include "settings/screencaps.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* imageKeys[6] = {"Image1", "Image2", "Image3", "Image4", "Image5", "Image6"};

double ProfileReal(const char* section, const char* key, const char* defaultText) {
    return ParseSettingsReal(GetProfileString(section, key, defaultText));
}

int32_t ParseCount(const std::string& text) {
    return text.empty() ? 0 : ParseProfileInt(text, 0);
}

// Where a number's first significant digit stands: n > 0 for 10^(n-1) and
// above, so a number out of a double's range overflowed for n > 0 and
// underflowed otherwise. `number` is digits, an optional fraction and an
// optional exponent.
int64_t DecimalMagnitude(std::string_view number) {
    size_t i = 0;
    int64_t magnitude = 0;
    bool significant = false;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        significant = significant || number[i] != '0';
        if (significant) ++magnitude;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
            if (significant) continue;
            if (number[i] != '0')
                significant = true;
            else
                --magnitude;
        }
        if (!significant) return 0;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool minus = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        int64_t exponent = 0;
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
            exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), INT32_MAX);
        magnitude += minus ? -exponent : exponent;
    }
    return magnitude;
}

// The text-to-double rule; `overflow` (when asked for) is +1 or -1 for a
// number too large for a double in that direction, else 0.
double ParseRealText(std::string_view text, int* overflow) {
    if (overflow) *overflow = 0;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes no sign of its own here and no leading white space; it
    // would take "inf", "nan" and hex digits, which are not numbers here.
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return 0.0;
    double value = 0.0;
    auto [end, ec] =
        std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow is no finite number.
        if (overflow && DecimalMagnitude(text.substr(i, size_t(end - (text.data() + i)))) > 0)
            *overflow = negative ? -1 : 1;
        return 0.0;
    }
    if (ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

// An edit text: a number beyond what a double holds is the largest one of
// its sign, so that the range then lowers it to the maximum (or raises it to
// the minimum).
double ParseReal(const std::string& text) {
    if (text.empty()) return 0.0;
    int overflow = 0;
    const double value = ParseRealText(text, &overflow);
    return overflow != 0 ? overflow * std::numeric_limits<double>::max() : value;
}

} // namespace

double ParseSettingsReal(std::string_view text) {
    return ParseRealText(text, nullptr);
}

std::string FormatFixed(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.000000");
}

std::string FormatGeneral(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

void LoadSettings(CubeSettings& s) {
    for (auto& name : s.imageName)
        name.clear();
    s.transparency = 0;
    s.screenDepth = GetScreenCaps().depth;
    for (int i = 0; i < 6; ++i)
        s.imageName[i] = GetProfileString("Cube", imageKeys[i], "");
    s.fixedFace = GetProfileInt("Cube", "FixedFace", 0);
    s.noDeepOptions = GetProfileInt("General", "Win31UseDeep", 0) == 0 ? 1 : 0;
    s.failedImages = 0;
    for (int i = 0; i < 6; ++i) {
        s.faceImage[i] = nullptr;
        if (s.imageName[i].empty()) continue;
        s.faceImage[i] = LoadFaceImage(s.imageName[i]);
        if (!s.faceImage[i]) ++s.failedImages;
    }
    s.cubeNumber = GetProfileInt("Cube", "Number", 0);
    s.transparency = GetProfileInt("General", "Transparency", 0);
    s.cubeSize = ProfileReal("Cube", "Size", "1.25");
    s.cubeSpeed = ProfileReal("Cube", "Speed", "1.0");
    s.boxNumber = GetProfileInt("Box", "Number", 6);
    s.boxSize = ProfileReal("Box", "Size", "0.3");
    s.boxSpeed = ProfileReal("Box", "Speed", "1.0");
    s.boxSpacing = ProfileReal("Box", "Spacing", "0.5");
    s.folder = GetProfileString("Cube", "Folder", "");
    s.smooth = GetProfileInt("General", "Smooth", 1) != 0 ? 1 : 0;
    s.fit = GetProfileInt("Cube", "Fit", 0) != 0 ? 1 : 0;
    s.allowVideo = GetProfileInt("General", "584912", 0) != 0 ? 1 : 0;
}

bool SaveSettings(const CubeSettings& s) {
    // All keys go into one copy of the text and one atomic replace, so a
    // failure leaves the old profile whole rather than half updated.
    bool readable = true;
    auto text = ReadProfileFile(ProfilePath(), &readable);
    if (!readable) return false;
    ProfileText p(text ? std::move(*text) : std::string());
    bool ok = true;
    for (int i = 0; i < 6; ++i)
        ok = p.Set("Cube", imageKeys[i], s.imageName[i]) && ok;
    ok = p.Set("General", "Transparency", std::to_string(s.transparency)) && ok;
    ok = p.Set("Cube", "Number", std::to_string(s.cubeNumber)) && ok;
    ok = p.Set("Cube", "Size", FormatFixed(s.cubeSize)) && ok;
    ok = p.Set("Cube", "Speed", FormatFixed(s.cubeSpeed)) && ok;
    ok = p.Set("Box", "Number", std::to_string(s.boxNumber)) && ok;
    ok = p.Set("Box", "Size", FormatFixed(s.boxSize)) && ok;
    ok = p.Set("Box", "Speed", FormatFixed(s.boxSpeed)) && ok;
    ok = p.Set("Box", "Spacing", FormatFixed(s.boxSpacing)) && ok;
    ok = p.Set("Cube", "Folder", s.folder) && ok;
    ok = p.Set("Cube", "Fit", std::to_string(s.fit)) && ok;
    ok = p.Set("General", "Smooth", std::to_string(s.smooth)) && ok;
    ok = p.Set("General", "584912", std::to_string(s.allowVideo)) && ok;
    // A name that cannot be stored (a line break in it) fails the save
    // before anything reaches the disk.
    return ok && ReplaceProfileFile(ProfilePath(), p.Text());
}

void ParseSettingsText(const SettingsText& t, CubeSettings& s) {
    s.cubeNumber = kCubeNumberRange.Clamp(ParseCount(t.cubeNumber));
    s.cubeSize = kCubeSizeRange.Clamp(ParseReal(t.cubeSize));
    s.cubeSpeed = kCubeSpeedRange.Clamp(ParseReal(t.cubeSpeed));
    s.boxNumber = kBoxNumberRange.Clamp(ParseCount(t.boxNumber));
    s.boxSize = kBoxSizeRange.Clamp(ParseReal(t.boxSize));
    s.boxSpeed = kBoxSpeedRange.Clamp(ParseReal(t.boxSpeed));
    s.boxSpacing = kBoxSpacingRange.Clamp(ParseReal(t.boxSpacing));
}

SettingsText FormatSettingsText(const CubeSettings& s) {
    // "%u" of the signed counts: what the unsigned reading of the bits gives.
    return {std::to_string(uint32_t(s.cubeNumber)),
            FormatGeneral(s.cubeSize),
            FormatGeneral(s.cubeSpeed),
            std::to_string(uint32_t(s.boxNumber)),
            FormatGeneral(s.boxSize),
            FormatGeneral(s.boxSpeed),
            FormatGeneral(s.boxSpacing)};
}

FaceImage* LoadFaceImage(const std::string& name) {
    // A reader that declines may record why (a run-length bitmap); when a
    // later one opens the file, that cause is no longer true.
    const PendingMessage before = GetPendingMessage();
    if (FaceImage* image = OpenBitmapImage(name)) return image;
    FaceImage* image = OpenVideoImage(name);    // null unless video faces are enabled
    if (!image) image = OpenPictureImage(name); // PNG, JPEG, WebP, GIF through the application's decoder
    if (image) RestorePendingMessage(before);
    return image;
}

int WallpaperFpsLimit() {
    return kFpsLimitRange.Clamp(GetProfileInt("General", "FpsLimit", kFpsLimitDefault));
}
