// SPDX-License-Identifier: MIT
#pragma once

#include "settings/SettingsStyle.h"

#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The small building blocks of the settings tabs: labels, buttons and fields in the tabs'
// text styles and colours.
namespace style {

// A label in a text style; `secondary` draws it in the secondary colour.
QLabel* label(const QString& text, TextStyle textStyle = TextStyle::body, bool secondary = false);
inline QLabel* headline(const QString& text)
{
    return label(text, TextStyle::headline);
}
inline QLabel* caption(const QString& text)
{
    return label(text, TextStyle::caption, true);
}

// One line of plain text that is shortened with "…" (at `mode`) when the space it gets is
// too narrow, so it never widens its row; text() keeps it whole, and so does the tooltip
// shown while it is shortened.
QLabel* elidedLabel(const QString& text, TextStyle textStyle, Qt::TextElideMode mode, bool secondary = false);

// A symbol image drawn at the height of a text style's font, in the given colour.
QLabel* symbolLabel(const QString& symbolName, const QColor& color, TextStyle textStyle = TextStyle::body);

// The same in a named colour, drawn again in the new shade when the palette changes.
QLabel* symbolLabel(const QString& symbolName, Color color, TextStyle textStyle = TextStyle::body);

// A symbol `pixelSize` pixels high in a named colour (the large symbols of empty states).
QLabel* symbolLabel(const QString& symbolName, Color color, int pixelSize);

// A label in a named colour that follows palette changes.
QLabel* coloredLabel(const QString& text, TextStyle textStyle, Color color);

// A button that draws only its symbol (the list rows' trash buttons).
QToolButton* symbolButton(const QString& symbolName, const QColor& color, const QString& objectName);
QToolButton* symbolButton(const QString& symbolName, Color color, const QString& objectName);

// A button drawn as plain text in a named colour, without any button chrome.
QAbstractButton* textButton(const QString& text, TextStyle textStyle, Color color, const QString& objectName);

// A plain push button that is never a dialog's default: Return presses it only from a field
// tied to it with pressOnReturn.
QPushButton* pushButton(const QString& text, const QString& objectName);

// The prominent button of a view: white text on the accent colour.
QPushButton* prominentButton(const QString& text, const QString& objectName);

// Return in `field` presses `button`, but only while the button is enabled.
void pressOnReturn(QLineEdit* field, QAbstractButton* button);

// A text field with a placeholder, which is also its accessible name; `width` 0 lets it stretch.
QLineEdit* textField(const QString& placeholder, const QString& objectName, int width = 0);

} // namespace style
