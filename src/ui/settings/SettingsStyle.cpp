// SPDX-License-Identifier: MIT
#include "settings/SettingsStyle.h"

#include "settings/Appearance.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>

namespace style {

namespace {

// Sizes relative to body text, in the proportions of the design (body 13, title 2 17,
// title 3 15, subheadline 11, caption 10); headline is body size in semibold.
struct StyleMetrics
{
    // The factor applied to the application font's size: 17/13, about 1.31, for title2.
    qreal scale;
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle textStyle)
{
    switch (textStyle) {
    case TextStyle::title2:
        return {17.0 / 13.0, QFont::DemiBold};
    case TextStyle::title3:
        return {15.0 / 13.0, QFont::DemiBold};
    case TextStyle::headline:
        return {1.0, QFont::DemiBold};
    case TextStyle::body:
        return {1.0, QFont::Normal};
    case TextStyle::subheadline:
        return {11.0 / 13.0, QFont::Normal};
    case TextStyle::caption:
        return {10.0 / 13.0, QFont::Normal};
    }
    // Reached only by a value outside the enum, which falls back to body.
    return {1.0, QFont::Normal};
}

bool darkPalette()
{
    return isDarkPalette(QApplication::palette());
}

} // namespace

QFont font(TextStyle textStyle)
{
    QFont result = QApplication::font();
    const StyleMetrics m = metrics(textStyle);
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled and rounded
    // instead: a 13 px font becomes 10 px for caption.
    if (result.pointSizeF() > 0)
        result.setPointSizeF(result.pointSizeF() * m.scale);
    else
        result.setPixelSize(qRound(result.pixelSize() * m.scale));
    result.setWeight(m.weight);
    return result;
}

int designPixels(qreal points)
{
    // Scales by the body font's actual pixel size: with body at 16 px, 20 design points gives
    // round(20 / 13 × 16) = round(24.6) = 25 px.
    return qRound(points / 13.0 * QFontInfo(font(TextStyle::body)).pixelSize());
}

QColor accent()
{
    // Read from the application palette on each call, so it follows a change of highlight colour.
    return QApplication::palette().color(QPalette::Highlight);
}

QColor blue()
{
    return darkPalette() ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
}

QColor red()
{
    return darkPalette() ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
}

QColor orange()
{
    return darkPalette() ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
}

QColor green()
{
    // The light shade is darker than a signal green: small green text on white needs it to
    // reach 4.5:1.
    return darkPalette() ? QColor(0x30, 0xd1, 0x58) : QColor(0x1e, 0x7f, 0x38);
}

QColor brown()
{
    return darkPalette() ? QColor(0xac, 0x8e, 0x68) : QColor(0xa2, 0x84, 0x5e);
}

QColor secondary()
{
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QColor color(Color name)
{
    // Each name is resolved at call time; white is the only one with a single shade, and all the
    // others depend on the current application palette.
    switch (name) {
    case Color::primary:
        return QApplication::palette().color(QPalette::WindowText);
    case Color::secondary:
        return secondary();
    case Color::accent:
        return accent();
    case Color::blue:
        return blue();
    case Color::red:
        return red();
    case Color::orange:
        return orange();
    case Color::green:
        return green();
    case Color::brown:
        return brown();
    case Color::white:
        return Qt::white;
    }
    // Reached only for a value outside the enum; it returns an invalid QColor.
    return {};
}

} // namespace style
