// The Qt 6 backend of our windows: QWindow per window (xcb first), Qt's event
// loop for posted messages, the X server for foreign parents, and SIGTERM
// turned into an orderly exit.
#pragma once

#include "platform/platformwindow.h"

// Installs the Qt backend (SetWindowBackend) once a QGuiApplication exists;
// also installs the screen-capabilities provider and the SIGTERM handler.
// Safe to call more than once.
void InstallQtWindowBackend();
