// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

// Contrast as the web's accessibility guidelines define it: relative luminance from linear
// sRGB, and a ratio from 1 (none) to 21 (black on white). 3:1 is the least for large or
// disabled text, 4.5:1 for small text.
namespace contrast {

inline double relativeLuminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

inline double ratio(const QColor& a, const QColor& b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The lowest contrast of `text` against any pixel of `area` in `image`: a background drawn
// as a gradient counts by its closest shade.
inline double lowestRatio(const QColor& text, const QImage& image, const QRect& area)
{
    double lowest = 21.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            lowest = std::min(lowest, ratio(text, image.pixelColor(x, y)));
    }
    return lowest;
}

} // namespace contrast
