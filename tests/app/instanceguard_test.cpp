// The single-instance guard across real processes: a second holder is
// refused, and a SIGKILLed holder frees it.
#include "app/instanceguard.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the guard in a child process; the child reports through its exit code
// and, when told to hold, stays alive holding the lock.
pid_t SpawnHolder(const std::string& path, int readyPipe) {
    pid_t pid = fork();
    if (pid == 0) {
        GuardResult r = AcquireInstanceGuard(path);
        char c = char('0' + int(r));
        if (write(readyPipe, &c, 1) != 1) _exit(3);
        pause();
        _exit(0);
    }
    return pid;
}

GuardResult InChild(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) _exit(int(AcquireInstanceGuard(path)));
    int status = 0;
    waitpid(pid, &status, 0);
    return GuardResult(WEXITSTATUS(status));
}

} // namespace

TEST(InstanceGuard, SecondIsRefusedUntilTheFirstIsKilled) {
    char tmpl[] = "/tmp/pavo-guard-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/PavoCube.lock";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t first = SpawnHolder(path, fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(GuardResult(c - '0'), GuardResult::Acquired);

    EXPECT_EQ(InChild(path), GuardResult::AlreadyRunning);
    EXPECT_EQ(InChild(path), GuardResult::AlreadyRunning);

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_EQ(InChild(path), GuardResult::Acquired);

    close(fds[0]);
    close(fds[1]);
    std::filesystem::remove_all(dir);
}

TEST(InstanceGuard, NoLockFileMeansStartAnyway) {
    EXPECT_EQ(AcquireInstanceGuard("/proc/no-such-place/PavoCube.lock"), GuardResult::Unavailable);
}

TEST(InstanceGuard, PathIsPerUser) {
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(InstanceGuardPath("/home/u/.config"), "/run/user/1000/PavoCube.lock");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceGuardPath("/home/u/.config"), "/home/u/.config/PavoCube.lock");
}
