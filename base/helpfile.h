// Where the program and its help document live: the help beside the
// executable, named after it.
#pragma once

#include <string>
#include <string_view>

// The help file is the executable's path with ".HLP" appended (the
// executable has no extension to replace).
std::string HelpFilePath(std::string_view executablePath);
bool FileExists(const std::string& path);

// The running executable's full path (/proc/self/exe, so a link to it gives
// the real file); empty when the kernel does not say.
std::string ExecutableFilePath();
