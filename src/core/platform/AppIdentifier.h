// SPDX-License-Identifier: MIT
#pragma once

// The program's reverse-DNS identifier: the log subsystem, the name of the desktop entry,
// the icon, the AppStream metadata and the autostart entry.
inline constexpr const char* kAppIdentifier = "dev.tarnwick.TarnwickPlus";
