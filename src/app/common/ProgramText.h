// SPDX-License-Identifier: MIT
#pragma once

#include "TarnwickVersion.h"

#include <QString>

// What both programs answer to --version.
inline QString versionText()
{
    return QStringLiteral("tarnwick ") + QLatin1String(kTarnwickVersion) + u'\n';
}

// The tray program's words when there is no display to show it on.
inline constexpr const char* kNoDisplayText =
    "Tarnwick+ needs a graphical desktop session; in a terminal use: tarnwick list | kill PORT... | settings";
