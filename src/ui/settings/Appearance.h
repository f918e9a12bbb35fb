// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QPalette>

// Applies an appearance to the whole application, so every open window changes together.
// The first call switches to the Fusion style, which draws from the palette alone. Light and
// dark use our own palettes; system hands the palette back to the desktop: the platform
// theme's palette where the platform supplies one, otherwise the style's standard palette.
// The icon theme follows the palette: its dark variant with a dark palette.
void applyAppearance(AppearanceMode mode);

QPalette lightAppearancePalette();
QPalette darkAppearancePalette();

// A palette reads as dark when its window background is dark.
bool isDarkPalette(const QPalette& palette);
