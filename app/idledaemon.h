// pavocube --idle: stays in the user's session and starts the full-screen
// saver (this program's /s, as a child) when the session is idle; and
// --enable-idle / --disable-idle, which add or remove its autostart entry.
#pragma once

#include "app/idleoptions.h"

// The process's exit status.
int RunIdleDaemon(int argc, char** argv, const IdleOptions& options);
int ChangeIdleAutostart(bool enable);
