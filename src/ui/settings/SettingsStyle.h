// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>

// The look shared by every settings tab: sizes, text styles and semantic colours. The
// building blocks made of them are in SettingsControls.h, SettingsLayout.h and
// SettingsWidgets.h.
namespace style {

// Insets and spacing where a layout asks for the platform's standard ones.
inline constexpr int standardInset = 16;
inline constexpr int defaultSpacing = 8;

enum class TextStyle { title2, title3, headline, body, subheadline, caption };

// A size given in the design's points (body text 13) in pixels of this desktop's fonts.
int designPixels(qreal points);

// The font of a text style, scaled from the application font so that a user's larger
// system font enlarges every style alike.
QFont font(TextStyle textStyle);

// Named colours of the design, tuned to read on light and dark window backgrounds.
QColor accent(); // the palette's highlight colour
QColor blue();
QColor red();
QColor orange();
QColor green();
QColor brown();
QColor secondary(); // secondary text and symbols

// The same colours by name, for widgets that look their colour up again whenever the
// application's palette changes (light and dark use different shades).
enum class Color { primary, secondary, accent, blue, red, orange, green, brown, white };
QColor color(Color name);

} // namespace style
