// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// Fusion with the edges of text fields, push buttons, pop-up pickers and check boxes drawn at
// 3:1 against the window (Fusion's own are a fixed shade off the window colour, 1.3:1 to 2:1),
// so that a control can be told from its background in every appearance. Menu separators are
// drawn at 3:1 too, and a menu taller than the screen scrolls in one column rather than
// spreading into several.
class ReadableStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    ReadableStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
