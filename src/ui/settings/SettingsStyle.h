// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The look shared by every settings tab: text styles, semantic colours and the few small
// building blocks (labels, dividers, group boxes, switches, icon buttons) the tabs are made of.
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

// A group box; an empty title draws the frame alone.
QGroupBox* groupBox(const QString& title = {});

// A layout with the same spacing on every side.
void setInsets(QBoxLayout* layout, int inset);

// A vertical layout on `owner` with the same inset on every side and the given spacing.
QVBoxLayout* column(QWidget* owner, int inset, int spacing);

// A row of widgets at the default spacing, from the left or centred between stretches.
enum class RowAlignment { leading, centred };
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, RowAlignment alignment);

// A scroll area without frame or horizontal scroll bar whose content is as wide as the view.
QScrollArea* scrollArea(const QString& objectName);

// Puts `content` into `scroll`; both show what lies behind the scroll area, not its base colour.
void setScrollContent(QScrollArea* scroll, QWidget* content);

// The column of a tab's page: standard insets, 20 between sections. The tab ends it with a
// stretch that keeps the sections at the top.
QVBoxLayout* pageColumn(QWidget* page);

// The same page in a scroll area that fills `view`, for tabs that may grow taller than the window.
QVBoxLayout* scrollingPage(QWidget* view, const QString& scrollAreaName);

// A tab's title and word-wrapped introduction, in a column 16 apart to which the tab may add
// its sections.
QVBoxLayout* pageHeading(const QString& title, const QString& intro);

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
