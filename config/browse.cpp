// Browse: start directory and filters.
#include "config/browse.h"

#include "resources/strings.h"

#include <cctype>

const char kPictureFilter[] =
    "Pictures (*.png; *.jpg; *.jpeg; *.webp; *.gif)|*.png;*.jpg;*.jpeg;*.webp;*.gif|";

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

BrowseStart ChooseBrowseStart(const std::string& imagePath, const std::string& lastBrowseDir) {
    const std::string dir = DirectoryOf(imagePath);
    if (dir != lastBrowseDir && !lastBrowseDir.empty()) return {lastBrowseDir, imagePath};
    return {dir, imagePath.substr(dir.size())};
}

std::string BrowseFilterText(bool videoAvailable) {
    std::string text = LoadStringResource(IDS_BITMAP_FILTER);
    if (videoAvailable) text += LoadStringResource(IDS_VIDEO_FILTER);
    // Last, so the bitmap and video filters keep the indices they always had.
    return text + kPictureFilter + "|";
}

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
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
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

} // namespace

std::vector<FileFilter> ParseFilterText(const std::string& text) {
    const std::vector<std::string> fields = Split(text, '|');
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty()) break; // the "||" that ends the list
        FileFilter filter{fields[i], {}};
        for (const std::string& p : Split(fields[i + 1], ';')) {
            std::string pattern = Trim(p);
            if (!pattern.empty()) filter.patterns.push_back(std::move(pattern));
        }
        if (!filter.patterns.empty()) filters.push_back(std::move(filter));
    }
    return filters;
}
