/*
 * Derives the help document's path, tests whether a path exists, and asks the kernel where the
 * running executable is.
 */
#include "base/helpfile.h"

#include <sys/stat.h>
#include <unistd.h>

std::string HelpFilePath(std::string_view executablePath) {
    return std::string(executablePath) + ".HLP";
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ExecutableFilePath() {
    char path[4096];
    // readlink writes no terminating null, so the string is built from n.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}
