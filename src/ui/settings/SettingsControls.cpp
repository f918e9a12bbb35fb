// SPDX-License-Identifier: MIT
#include "settings/SettingsControls.h"

#include "settings/Appearance.h"
#include "settings/SymbolIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

namespace style {

namespace {

// Text in a named colour. The palette change that follows a new application palette sets
// the colour again, in the new palette's shade.
class ColorLabel final : public QLabel
{
public:
    // The colour is set once here; after that only changeEvent updates it, so a label built before
    // a light-to-dark switch still ends up in the new shade.
    ColorLabel(const QString& text, Color color)
        : QLabel(text)
        , m_color(color)
    {
        applyColor();
    }

protected:
    // Only a palette change re-applies the colour; every other change goes to QLabel untouched.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            applyColor();
    }

private:
    void applyColor()
    {
        // color() is resolved against the application palette on each call, so after a switch to a
        // dark palette, for example, Color::red yields the dark red and the label takes it.
        const QColor wanted = color(m_color);
        if (palette().color(QPalette::WindowText) == wanted)
            return; // also ends the change event our own setPalette causes
        // Starting from the widget's current palette keeps every other role as inherited; only
        // WindowText, the role a QLabel draws its text with by default, is replaced.
        QPalette own = palette();
        own.setColor(QPalette::WindowText, wanted);
        setPalette(own);
    }

    Color m_color;
};

// One line shortened where it does not fit; text() keeps it whole.
class ElidedLabel final : public QLabel
{
public:
    // The paint code below draws text() as literal characters, so the label is kept in plain-text
    // format to match.
    explicit ElidedLabel(Qt::TextElideMode mode)
        : m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
    }

    // Asks for the full text width (a line measuring 240 px asks for 240), so a layout gives it
    // all the room it can spare; the minimum hint is what lets it shrink.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override
    {
        // The floor is the width of one letter, an ellipsis and another, so a squeezed label still
        // shows a few characters rather than nothing.
        return {fontMetrics().horizontalAdvance(QStringLiteral("a…b")), fontMetrics().height()};
    }

protected:
    // Because a tooltip event never reaches QLabel, a tooltip set with setToolTip is not shown on
    // this label.
    bool event(QEvent* event) override
    {
        // The whole text as a tooltip while it is shortened.
        if (event->type() == QEvent::ToolTip) {
            // With the text cut, the full text appears at the pointer; otherwise any tooltip still
            // showing is hidden, so a label widened enough to fit stops showing one.
            if (isShortened())
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QLabel::event(event);
    }

    // Replaces QLabel's painting entirely. The pen comes from the foreground role, so
    // setForegroundRole(PlaceholderText) in elidedLabel makes it secondary. The text is elided to
    // the current width on every paint, so a resize re-elides without a shortened copy being
    // stored.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), m_mode, area.width()));
    }

private:
    // Measured against the same contentsRect width that paintEvent elides to, so the tooltip
    // decision follows the painted text.
    bool isShortened() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

    Qt::TextElideMode m_mode;
};

// A symbol image in a named colour, drawn again when the palette changes.
class SymbolLabel final : public QLabel
{
public:
    // Fixed to size by size, so a layout never stretches it; render() draws the pixmap at that
    // same size.
    SymbolLabel(const QString& symbolName, Color color, int size)
        : m_symbolName(symbolName)
        , m_color(color)
        , m_size(size)
    {
        setFixedSize(size, size);
        render();
    }

protected:
    // A pixmap keeps the colour it was drawn in, so it is rendered again on each palette change.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            render();
    }

private:
    // The named colour is looked up at render time, so each render takes the palette's current
    // shade.
    void render() { setPixmap(symbolIcon(m_symbolName, color(m_color)).pixmap(QSize(m_size, m_size))); }

    QString m_symbolName;
    Color m_color;
    int m_size;
};

// Plain text that acts as a button; the colour is looked up at paint time.
class TextButton final : public QAbstractButton
{
public:
    // The fixed size policy keeps it as small as its words. TabFocus lets Tab reach it, while a
    // click does not move the focus to it.
    TextButton(const QString& text, Color color)
        : m_color(color)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Two pixels more than the text's advance, at the font's line height: a word measuring 60 px
    // asks for 62.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }
    // Equal to sizeHint, so a layout cannot squeeze the text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The colour is resolved on every paint, so no palette handling is needed. Pressed or disabled
    // draws it at half opacity, the only state feedback, since no button frame is drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor pen = color(m_color);
        if (isDown() || !isEnabled())
            pen.setAlphaF(0.5);
        painter.setPen(pen);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    Color m_color;
};

// A push button filled with the accent colour; the colours are looked up at paint time.
class ProminentButton final : public QPushButton
{
public:
    explicit ProminentButton(const QString& text)
        : QPushButton(text)
    {}

    // 12 px wider than a plain QPushButton's hint: a hint of 80 becomes 92.
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(12, 0); }

protected:
    // The style's button panel is never drawn. The fill is the accent colour, darker(120) while
    // pressed (its value divided by 1.2), with text in HighlightedText; when disabled, the fill
    // becomes the Button colour and the text the disabled ButtonText.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent();
        if (isDown())
            fill = fill.darker(120);
        QColor text = palette().color(QPalette::HighlightedText);
        if (!isEnabled()) {
            fill = palette().color(QPalette::Button);
            text = palette().color(QPalette::Disabled, QPalette::ButtonText);
        }
        QPainterPath shape;
        // The inset of half a pixel at the sides and 1.5 at top and bottom puts an antialiased
        // one-pixel outline on pixel centres; the corner radius is 5.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5), 5, 5);
        painter.fillPath(shape, fill);
        if (!isEnabled()) {
            // Without its fill, the edge alone shows where the button is.
            painter.setPen(borderColor(palette()));
            painter.drawPath(shape);
        }
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }
};

} // namespace

// The font is taken from the text style now; `secondary` sets a palette role rather than a colour,
// so that role is resolved when the label paints.
QLabel* label(const QString& text, TextStyle textStyle, bool secondary)
{
    auto* result = new QLabel(text);
    result->setFont(font(textStyle));
    if (secondary)
        result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

// Same font and role as label, so elided and plain labels of one style match; the role reaches
// ElidedLabel's paintEvent through foregroundRole.
QLabel* elidedLabel(const QString& text, TextStyle textStyle, Qt::TextElideMode mode, bool secondary)
{
    auto* result = new ElidedLabel(mode);
    result->setText(text);
    result->setFont(font(textStyle));
    if (secondary)
        result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

// A plain QLabel whose pixmap is drawn once in a fixed colour, so unlike the Color overloads it
// keeps that shade after a palette change; its side is the style font's line height.
QLabel* symbolLabel(const QString& symbolName, const QColor& color, TextStyle textStyle)
{
    const int size = QFontMetrics(font(textStyle)).height();
    auto* result = new QLabel;
    result->setPixmap(symbolIcon(symbolName, color).pixmap(QSize(size, size)));
    result->setFixedSize(size, size);
    return result;
}

// The line height is measured once here; the SymbolLabel keeps that size while its colour follows
// the palette.
QLabel* symbolLabel(const QString& symbolName, Color color, TextStyle textStyle)
{
    return new SymbolLabel(symbolName, color, QFontMetrics(font(textStyle)).height());
}

QLabel* symbolLabel(const QString& symbolName, Color color, int pixelSize)
{
    return new SymbolLabel(symbolName, color, pixelSize);
}

// Any other name goes to ColorLabel, which reads its shade again on each palette change.
QLabel* coloredLabel(const QString& text, TextStyle textStyle, Color color)
{
    QLabel* result = nullptr;
    // Primary and secondary are palette roles already and follow a change by themselves.
    if (color == Color::primary || color == Color::secondary)
        result = label(text, textStyle, color == Color::secondary);
    else
        result = new ColorLabel(text, color);
    result->setFont(font(textStyle));
    return result;
}

QAbstractButton* textButton(const QString& text, TextStyle textStyle, Color color, const QString& objectName)
{
    auto* result = new TextButton(text, color);
    result->setObjectName(objectName);
    result->setFont(font(textStyle));
    return result;
}

namespace {

// With auto-raise, no frame is drawn until the pointer hovers. The icon is sized to the body
// font's line height, so these buttons scale with the user's font as the symbol labels do.
QToolButton* iconButton(const QIcon& icon, const QString& objectName)
{
    auto* result = new QToolButton;
    result->setObjectName(objectName);
    result->setAutoRaise(true);
    result->setCursor(Qt::PointingHandCursor);
    const int size = QFontMetrics(font(TextStyle::body)).height();
    result->setIconSize(QSize(size, size));
    result->setIcon(icon);
    return result;
}

} // namespace

QToolButton* symbolButton(const QString& symbolName, const QColor& color, const QString& objectName)
{
    return iconButton(symbolIcon(symbolName, color), objectName);
}

QToolButton* symbolButton(const QString& symbolName, Color color, const QString& objectName)
{
    // Instead of a colour fixed now, symbolIcon gets a lambda that returns the named colour's
    // current shade each time it is called.
    return iconButton(symbolIcon(symbolName, [color] { return style::color(color); }), objectName);
}

QPushButton* pushButton(const QString& text, const QString& objectName)
{
    auto* result = new QPushButton(text);
    result->setObjectName(objectName);
    result->setAutoDefault(false);
    return result;
}

QPushButton* prominentButton(const QString& text, const QString& objectName)
{
    // Medium weight is set on a copy of the button's own font, so the family and size stay as
    // inherited.
    auto* result = new ProminentButton(text);
    result->setObjectName(objectName);
    result->setAutoDefault(false);
    result->setCursor(Qt::PointingHandCursor);
    QFont bold = result->font();
    bold.setWeight(QFont::Medium);
    result->setFont(bold);
    return result;
}

void pressOnReturn(QLineEdit* field, QAbstractButton* button)
{
    // Passing `button` as the context object drops the connection when the button is deleted, so
    // the lambda is never called on a deleted button.
    QObject::connect(field, &QLineEdit::returnPressed, button, [button] {
        if (button->isEnabled())
            button->click();
    });
}

QLineEdit* textField(const QString& placeholder, const QString& objectName, int width)
{
    auto* result = new QLineEdit;
    result->setObjectName(objectName);
    result->setPlaceholderText(placeholder);
    // The placeholder is all a screen reader would have to go on; a field with a label of
    // its own is named after that.
    result->setAccessibleName(placeholder);
    // A width of 0 or less leaves the size policy alone, so the field stretches; a positive width
    // fixes it, and 120, for example, gives a field exactly 120 px wide.
    if (width > 0)
        result->setFixedWidth(width);
    return result;
}

} // namespace style
