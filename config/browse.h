// The Browse button's rules: where the file chooser opens, what it offers
// and what it remembers. Paths use "/" as the separator.
#pragma once

#include <string>
#include <vector>

// path up to and including its last "/", or "" when it has none.
std::string DirectoryOf(const std::string& path);

struct BrowseStart {
    std::string directory;
    std::string fileName;
};
// The chooser opens in the last directory chosen from, with the whole current
// path as file name, when that differs from the current path's directory;
// otherwise in the current path's directory with its file name.
BrowseStart ChooseBrowseStart(const std::string& imagePath, const std::string& lastBrowseDir);

// The picture types offered when no decoder has said what it reads.
extern const char* const kDefaultPictureTypes[5];

// Strings 105 and (with video on) 106, where they always were; then every
// picture type the faces read ("Pictures": bitmaps and the installed
// decoder's types), then (with video on) the video types, then the closing "|".
std::string BrowseFilterText(bool video);

struct FileFilter {
    std::string name;                  // as the user sees it
    std::vector<std::string> patterns; // "*.bmp"
};
// "name|patterns|name|patterns||" into its pairs; patterns are split at ";"
// and trimmed. A trailing name without patterns is dropped.
std::vector<FileFilter> ParseFilterText(const std::string& text);
