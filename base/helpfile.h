// Where the help document lives: beside the executable, named after it.
#pragma once

#include <string>
#include <string_view>

// The help file is the executable's path with ".HLP" appended (the
// executable has no extension to replace).
std::string HelpFilePath(std::string_view executablePath);
bool FileExists(const std::string& path);
