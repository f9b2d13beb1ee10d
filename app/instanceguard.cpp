// The guard: flock on a lock file opened close-on-exec, so helpers started
// by the saver do not inherit it.
#include "app/instanceguard.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string InstanceGuardPath(const std::string& configFolder) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string dir = runtime && runtime[0] == '/' ? std::string(runtime) : configFolder;
    return dir + "/PavoCube.lock";
}

GuardResult AcquireInstanceGuard(const std::string& path) {
    if (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0)
        mkdir(path.substr(0, slash).c_str(), 0700); // the config folder may not exist yet
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return GuardResult::Unavailable;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return GuardResult::Acquired;
        if (errno == EINTR) continue;
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? GuardResult::AlreadyRunning : GuardResult::Unavailable;
    }
}
