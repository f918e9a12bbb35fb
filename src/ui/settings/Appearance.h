// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QPalette>

#include <initializer_list>

// Applies an appearance to the whole application, so every open window changes together.
// The first call switches to the Fusion style (with readable control edges), which draws
// from the palette alone. Light and dark use our own palettes; system hands the palette back
// to the desktop: the platform theme's palette where the platform supplies one, otherwise the
// style's standard palette, with only the secondary and disabled text lifted where it would
// not read (4.5:1 and 3:1 against the window and lists).
// The icon theme follows the palette: its dark variant with a dark palette.
void applyAppearance(AppearanceMode mode);

QPalette lightAppearancePalette();
QPalette darkAppearancePalette();

// A palette reads as dark when its window background is dark.
bool isDarkPalette(const QPalette& palette);

// The contrast of two colours as the web's accessibility guidelines define it, from 1 to 21;
// a translucent colour counts as drawn over `over`.
double contrastRatio(const QColor& a, const QColor& b);

// The colour nearest to `from` on the way to `toward` that stands `minimum` off every one of
// `backgrounds` (or `toward` itself where none does).
QColor contrastingColor(const QColor& from, const QColor& toward, std::initializer_list<QColor> backgrounds,
                        double minimum);

// Edges of controls and separator lines: 3:1 against the window and the lists of `palette`.
QColor borderColor(const QPalette& palette);

// `palette` with the secondary and disabled text lifted to 4.5:1 and 3:1 against the window,
// lists and buttons where they fall short; only such roles are set in the result.
QPalette readableRoles(const QPalette& palette);
