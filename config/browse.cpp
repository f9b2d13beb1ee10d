// Browse: start directory and filters.
#include "config/browse.h"

#include "images/picturedecoder.h"
#include "images/picturefolder.h"
#include "resources/strings.h"

#include <algorithm>
#include <cctype>

// Decides where the file chooser opens and converts between filter text and filter lists.
// BrowseFilterText writes names and patterns as alternating fields closed by "|", and
// ParseFilterText reads that same layout back, so a change to one needs the other changed too.
const char* const kDefaultPictureTypes[5] = {"png", "jpg", "jpeg", "webp", "gif"};

namespace {

// "name (*.a; *.b)|*.a;*.b|"
std::string Filter(const std::string& name, const std::vector<std::string>& suffixes) {
    std::string shown, patterns;
    for (const std::string& suffix : suffixes) {
        shown += (shown.empty() ? "*." : "; *.") + suffix;
        patterns += (patterns.empty() ? "*." : ";*.") + suffix;
    }
    return name + " (" + shown + ")|" + patterns + "|";
}

} // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

BrowseStart ChooseBrowseStart(const std::string& imagePath, const std::string& lastBrowseDir) {
    const std::string dir = DirectoryOf(imagePath);
    // The comparison is textual, so lastBrowseDir needs its trailing "/" to match. With "/a/x.png"
    // and "/b/" the result is "/b/" and "/a/x.png"; with "/a/" it is "/a/" and "x.png".
    if (dir != lastBrowseDir && !lastBrowseDir.empty()) return {lastBrowseDir, imagePath};
    return {dir, imagePath.substr(dir.size())};
}

std::string BrowseFilterText(bool video) {
    std::string text = LoadStringResource(IDS_BITMAP_FILTER);
    if (video) text += LoadStringResource(IDS_VIDEO_FILTER);
    // After them, so the bitmap and video filters keep the indices they always had.
    std::vector<std::string> pictures = PictureFileSuffixes();
    // Two suffixes or fewer count as no decoder types; the defaults are then added after them.
    if (pictures.size() <= 2)
        pictures.insert(pictures.end(), std::begin(kDefaultPictureTypes), std::end(kDefaultPictureTypes));
    text += Filter("Pictures", pictures);
    if (video) text += Filter("Video files", PictureFolder::VideoSuffixes());
    // The last filter already ends in "|", so this makes the "||" at which parsing stops.
    return text + "|";
}

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative values, which UTF-8 bytes can give as
    // plain char.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        // Empty parts are kept, since dropping one would shift names against patterns.
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

} // namespace

std::vector<FileFilter> ParseFilterText(const std::string& text) {
    const std::vector<std::string> fields = Split(text, '|');
    std::vector<FileFilter> filters;
    // "A|*.a|B" gives three fields, so B has no partner and is left out.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty()) break; // the "||" that ends the list
        FileFilter filter{fields[i], {}};
        for (const std::string& p : Split(fields[i + 1], ';')) {
            std::string pattern = Trim(p);
            if (!pattern.empty()) filter.patterns.push_back(std::move(pattern));
        }
        // A filter left without patterns is skipped, which moves later ones up an index.
        if (!filter.patterns.empty()) filters.push_back(std::move(filter));
    }
    return filters;
}
