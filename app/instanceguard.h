// The single-instance guard of the full-screen saver: an exclusive lock on a
// per-user file, held by the open descriptor until the process ends. The
// kernel drops the lock with the process, however it ends, so a crashed
// saver never blocks the next one.
#pragma once

#include <string>

enum class GuardResult {
    Acquired,       // this process now holds the guard until it ends
    AlreadyRunning, // another process holds it: refuse to start
    Unavailable,    // the lock file cannot be made: start anyway
};

// $XDG_RUNTIME_DIR/PavoCube.lock, or the config folder's when that is unset.
std::string InstanceGuardPath(const std::string& configFolder);

// Takes the lock at path; the descriptor is never closed (it lives exactly as
// long as the process).
GuardResult AcquireInstanceGuard(const std::string& path);
