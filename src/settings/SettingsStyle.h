// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The look shared by every settings tab: text styles, semantic colours and the few small
// building blocks (labels, dividers, group boxes, switches, icon buttons) the tabs are made of.
namespace style {

// Insets and spacing where a layout asks for the platform's standard ones.
inline constexpr int standardInset = 16;
inline constexpr int defaultSpacing = 8;

enum class TextStyle { title2, title3, headline, body, subheadline, caption };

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

// A symbol image drawn at the height of a text style's font, in the given colour.
QLabel* symbolLabel(const QString& symbolName, const QColor& color, TextStyle textStyle = TextStyle::body);

// A button that draws only its symbol (the list rows' trash buttons).
QToolButton* symbolButton(const QString& symbolName, const QColor& color, const QString& objectName);

// A text field with a placeholder; `width` 0 lets it stretch.
QLineEdit* textField(const QString& placeholder, const QString& objectName, int width = 0);

// A group box; an empty title draws the frame alone.
QGroupBox* groupBox(const QString& title = {});

// A layout with the same spacing on every side.
void setInsets(QBoxLayout* layout, int inset);

// The thin horizontal separator line.
class Divider final : public QFrame
{
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A check box whose label is a headline with a caption below it; the whole label is the
// click target, as with a plain check box.
class Switch final : public QCheckBox
{
    Q_OBJECT

public:
    Switch(const QString& title, const QString& detail, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
};

} // namespace style
