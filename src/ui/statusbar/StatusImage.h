// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>

// The program's own artwork, compiled into its resources.
inline constexpr const char* kAppIconPath = ":/icons/tarnwick.svg";

// The side of the status item's square image.
inline constexpr int kStatusImageSize = 22;

// The application icon at any size (window icon, desktop entry).
QIcon applicationIcon();

// A new image for the status item: the artwork at artworkPath drawn into 22 × 22 in its own
// colours; where that artwork is missing, the "network" symbol (the theme's, else our own).
// The artwork also names the installed theme icon (QIcon::name() is the program's
// identifier), which StatusNotifierItem hosts prefer to the pixmaps when the theme has it.
QIcon statusItemImage(const QString& artworkPath = QString::fromLatin1(kAppIconPath));
