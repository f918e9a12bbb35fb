// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

// Symbol images by the names the settings use ("gear", "trash", "eye.slash", ...). Each name
// maps to a freedesktop theme icon where a theme draws it well, otherwise to an SVG of our
// own in the resources. A name nobody knows gives a null icon.
QIcon symbolIcon(const QString& symbolName);

// The same symbol drawn as a flat shape in one colour, as symbol images are shown.
QIcon symbolIcon(const QString& symbolName, const QColor& color);

// The same with the colour looked up each time the icon is drawn, so that an icon shown by a
// button or a combo box follows a change of the application's palette.
QIcon symbolIcon(const QString& symbolName, std::function<QColor()> color);

// The theme icon names and resource paths tried for a symbol, in order (for tests).
QStringList symbolIconCandidates(const QString& symbolName);

// Makes sure theme icons can be found: adds the XDG icon folders to the search path and,
// when the platform names no theme (offscreen, a bare X session), uses breeze. Idempotent;
// symbolIcon calls it itself.
void ensureIconTheme();
