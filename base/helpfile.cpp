#include "base/helpfile.h"

#include <sys/stat.h>

std::string HelpFilePath(std::string_view executablePath) {
    return std::string(executablePath) + ".HLP";
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
