// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Whether the windowing system Qt is about to use can be reached. Asked before the
// QApplication exists, because Qt aborts the program when its platform plugin cannot open
// a display. platform: the -platform argument, if any; else QT_QPA_PLATFORM decides, and
// with neither, an X11 or a Wayland display will do. Platforms that need no desktop
// session (offscreen, minimal, vnc, ...) always pass.
bool displayAvailable(const QString& platform);
