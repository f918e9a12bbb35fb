// SPDX-License-Identifier: MIT
#include "settings/Appearance.h"

#include "settings/ReadableStyle.h"
#include "settings/SymbolIcons.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

struct Shades
{
    QColor window;
    QColor text;
    QColor base;
    QColor alternateBase;
    QColor button;
    // The face of a disabled button: set back from an enabled one, so its text can read.
    QColor disabledButton;
    QColor secondaryText;
    QColor disabledText;
    QColor accent;
    QColor link;
    QColor toolTip;
};

QPalette paletteFrom(const Shades& shades)
{
    // The constructor derives the bevel shades (light, mid, dark, shadow) from the button.
    QPalette palette(shades.button, shades.window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? shades.disabledText : shades.text;
        palette.setColor(group, QPalette::Window, shades.window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, disabled ? shades.window : shades.base);
        palette.setColor(group, QPalette::AlternateBase, shades.alternateBase);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, disabled ? shades.disabledButton : shades.button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText,
                         disabled ? shades.disabledText : shades.secondaryText);
        palette.setColor(group, QPalette::Highlight, disabled ? shades.disabledText : shades.accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, shades.link);
        palette.setColor(group, QPalette::LinkVisited, shades.link);
        palette.setColor(group, QPalette::ToolTipBase, shades.toolTip);
        palette.setColor(group, QPalette::ToolTipText, shades.text);
    }
    // Fusion draws disabled menu text a second time, one pixel down and right, in the Light
    // role ("etched"). On a dark menu that reads as smudged text; an invisible Light leaves
    // the text drawn once.
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

bool iconThemeExists(const QString& name)
{
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QFile::exists(folder + '/' + name + QStringLiteral("/index.theme")))
            return true;
    }
    return false;
}

// The icon theme that matches the palette: the light or dark variant of the theme the
// program started with, where that variant is installed (breeze and breeze-dark).
void followIconTheme(bool dark)
{
    static const QString original = [] {
        ensureIconTheme();
        return QIcon::themeName();
    }();
    const QLatin1String darkSuffix("-dark");
    const QString light = original.endsWith(darkSuffix) ? original.chopped(darkSuffix.size()) : original;
    QString wanted = dark ? light + darkSuffix : light;
    if (!iconThemeExists(wanted))
        wanted = original;
    if (QIcon::themeName() != wanted)
        QIcon::setThemeName(wanted);
}

} // namespace

QPalette lightAppearancePalette()
{
    return paletteFrom({
        .window = QColor(0xec, 0xec, 0xec),
        .text = QColor(0x1e, 0x1e, 0x1e),
        .base = Qt::white,
        .alternateBase = QColor(0xf4, 0xf4, 0xf4),
        .button = QColor(0xf8, 0xf8, 0xf8),
        .disabledButton = QColor(0xf8, 0xf8, 0xf8),
        // 4.5:1 on the window, the most a caption stands on.
        .secondaryText = QColor(0x66, 0x66, 0x66),
        // At least 3:1 on the window, on menus and on a disabled button's face.
        .disabledText = QColor(0x80, 0x80, 0x80),
        .accent = QColor(0x00, 0x7a, 0xff),
        .link = QColor(0x00, 0x68, 0xda),
        .toolTip = QColor(0xff, 0xff, 0xf0),
    });
}

QPalette darkAppearancePalette()
{
    return paletteFrom({
        .window = QColor(0x32, 0x32, 0x32),
        .text = QColor(0xe6, 0xe6, 0xe6),
        .base = QColor(0x1e, 0x1e, 0x1e),
        .alternateBase = QColor(0x28, 0x28, 0x28),
        .button = QColor(0x48, 0x48, 0x48),
        .disabledButton = QColor(0x2a, 0x2a, 0x2a),
        .secondaryText = QColor(0xa0, 0xa0, 0xa0),
        // At least 3:1 on the window, on menus and on a disabled button's face.
        .disabledText = QColor(0x8a, 0x8a, 0x8a),
        .accent = QColor(0x0a, 0x84, 0xff),
        .link = QColor(0x41, 0x9c, 0xff),
        .toolTip = QColor(0x3c, 0x3c, 0x3c),
    });
}

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

void applyAppearance(AppearanceMode mode)
{
    static const bool fusion = [] {
        // Fusion takes every colour from the palette, so our palettes restyle all of it.
        QApplication::setStyle(new ReadableStyle);
        return true;
    }();
    Q_UNUSED(fusion);

    switch (mode) {
    case AppearanceMode::light:
        QApplication::setPalette(lightAppearancePalette());
        break;
    case AppearanceMode::dark:
        QApplication::setPalette(darkAppearancePalette());
        break;
    case AppearanceMode::system:
        // A palette with no colours of its own leaves every colour to the platform theme,
        // or to the style where the platform names none; then only what would not read is
        // set on top.
        QApplication::setPalette(QPalette());
        if (const QPalette lifted = readableRoles(QApplication::palette()); lifted.resolveMask() != 0)
            QApplication::setPalette(lifted);
        break;
    }
    followIconTheme(isDarkPalette(QApplication::palette()));
}

namespace {

double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor over(const QColor& top, const QColor& below)
{
    const qreal alpha = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * alpha + below.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + below.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + below.blueF() * (1 - alpha)));
}

QColor mixed(const QColor& from, const QColor& toward, double share)
{
    return QColor::fromRgbF(float(from.redF() + (toward.redF() - from.redF()) * share),
                            float(from.greenF() + (toward.greenF() - from.greenF()) * share),
                            float(from.blueF() + (toward.blueF() - from.blueF()) * share));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const QColor solidB = over(b, Qt::white);
    const double first = luminance(over(a, solidB));
    const double second = luminance(solidB);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor contrastingColor(const QColor& from, const QColor& toward, std::initializer_list<QColor> backgrounds,
                        double minimum)
{
    constexpr int steps = 100;
    for (int step = 0; step <= steps; ++step) {
        const QColor candidate = mixed(from, toward, double(step) / steps);
        if (std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
                return contrastRatio(candidate, background) >= minimum;
            }))
            return candidate;
    }
    return toward;
}

QColor borderColor(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // A little above 3:1, so that antialiased edges still reach it.
    return contrastingColor(window, palette.color(QPalette::Active, QPalette::WindowText),
                            {window, palette.color(QPalette::Active, QPalette::Base)}, 3.2);
}

QPalette readableRoles(const QPalette& palette)
{
    QPalette result;
    result.setResolveMask(0);
    const auto lift = [&](QPalette::ColorGroup group, QPalette::ColorRole role, double minimum) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        const QColor button = palette.color(group, QPalette::Button);
        const QColor current = over(palette.color(group, role), window);
        const std::initializer_list<QColor> backgrounds{window, base, button};
        if (std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
                return contrastRatio(current, background) >= minimum;
            }))
            return;
        const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
        result.setColor(group, role, contrastingColor(current, text, backgrounds, minimum));
    };
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        lift(group, QPalette::PlaceholderText, 4.5);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        lift(QPalette::Disabled, role, 3.0);
    return result;
}
