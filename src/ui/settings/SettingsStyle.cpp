// SPDX-License-Identifier: MIT
#include "settings/SettingsStyle.h"

#include "settings/Appearance.h"
#include "settings/SymbolIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>

namespace style {

namespace {

// Sizes relative to body text, in the proportions of the design (body 13, title 2 17,
// title 3 15, subheadline 11, caption 10); headline is body size in semibold.
struct StyleMetrics
{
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
    if (result.pointSizeF() > 0)
        result.setPointSizeF(result.pointSizeF() * m.scale);
    else
        result.setPixelSize(qRound(result.pixelSize() * m.scale));
    result.setWeight(m.weight);
    return result;
}

int designPixels(qreal points)
{
    return qRound(points / 13.0 * QFontInfo(font(TextStyle::body)).pixelSize());
}

QColor accent()
{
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
    return {};
}

namespace {

// Text in a named colour. The palette change that follows a new application palette sets
// the colour again, in the new palette's shade.
class ColorLabel final : public QLabel
{
public:
    ColorLabel(const QString& text, Color color)
        : QLabel(text)
        , m_color(color)
    {
        applyColor();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            applyColor();
    }

private:
    void applyColor()
    {
        const QColor wanted = color(m_color);
        if (palette().color(QPalette::WindowText) == wanted)
            return; // also ends the change event our own setPalette causes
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
    explicit ElidedLabel(Qt::TextElideMode mode)
        : m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
    }

    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("a…b")), fontMetrics().height()};
    }

protected:
    bool event(QEvent* event) override
    {
        // The whole text as a tooltip while it is shortened.
        if (event->type() == QEvent::ToolTip) {
            if (isShortened())
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QLabel::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), m_mode, area.width()));
    }

private:
    bool isShortened() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

    Qt::TextElideMode m_mode;
};

// A symbol image in a named colour, drawn again when the palette changes.
class SymbolLabel final : public QLabel
{
public:
    SymbolLabel(const QString& symbolName, Color color, int size)
        : m_symbolName(symbolName)
        , m_color(color)
        , m_size(size)
    {
        setFixedSize(size, size);
        render();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            render();
    }

private:
    void render() { setPixmap(symbolIcon(m_symbolName, color(m_color)).pixmap(QSize(m_size, m_size))); }

    QString m_symbolName;
    Color m_color;
    int m_size;
};

// Plain text that acts as a button; the colour is looked up at paint time.
class TextButton final : public QAbstractButton
{
public:
    TextButton(const QString& text, Color color)
        : m_color(color)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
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

    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(12, 0); }

protected:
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

QLabel* label(const QString& text, TextStyle textStyle, bool secondary)
{
    auto* result = new QLabel(text);
    result->setFont(font(textStyle));
    if (secondary)
        result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

QLabel* elidedLabel(const QString& text, TextStyle textStyle, Qt::TextElideMode mode, bool secondary)
{
    auto* result = new ElidedLabel(mode);
    result->setText(text);
    result->setFont(font(textStyle));
    if (secondary)
        result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

QLabel* symbolLabel(const QString& symbolName, const QColor& color, TextStyle textStyle)
{
    const int size = QFontMetrics(font(textStyle)).height();
    auto* result = new QLabel;
    result->setPixmap(symbolIcon(symbolName, color).pixmap(QSize(size, size)));
    result->setFixedSize(size, size);
    return result;
}

QLabel* symbolLabel(const QString& symbolName, Color color, TextStyle textStyle)
{
    return new SymbolLabel(symbolName, color, QFontMetrics(font(textStyle)).height());
}

QLabel* symbolLabel(const QString& symbolName, Color color, int pixelSize)
{
    return new SymbolLabel(symbolName, color, pixelSize);
}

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
    if (width > 0)
        result->setFixedWidth(width);
    return result;
}

QGroupBox* groupBox(const QString& title)
{
    return new QGroupBox(title);
}

void setInsets(QBoxLayout* layout, int inset)
{
    layout->setContentsMargins(inset, inset, inset, inset);
}

QVBoxLayout* column(QWidget* owner, int inset, int spacing)
{
    auto* result = new QVBoxLayout(owner);
    setInsets(result, inset);
    result->setSpacing(spacing);
    return result;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets, RowAlignment alignment)
{
    auto* result = new QHBoxLayout;
    result->setSpacing(defaultSpacing);
    if (alignment == RowAlignment::centred)
        result->addStretch(1);
    for (QWidget* widget : widgets)
        result->addWidget(widget);
    result->addStretch(1);
    return result;
}

QScrollArea* scrollArea(const QString& objectName)
{
    auto* result = new QScrollArea;
    result->setObjectName(objectName);
    result->setFrameShape(QFrame::NoFrame);
    result->setWidgetResizable(true);
    result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It follows the focus through its content; a stop of its own would do nothing.
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

void setScrollContent(QScrollArea* scroll, QWidget* content)
{
    scroll->setWidget(content);
    // After setWidget, which turns the content's own background on.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

QVBoxLayout* pageColumn(QWidget* page)
{
    return column(page, standardInset, 20);
}

QVBoxLayout* scrollingPage(QWidget* view, const QString& scrollAreaName)
{
    QVBoxLayout* outer = column(view, 0, 0);
    QScrollArea* scroll = scrollArea(scrollAreaName);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    QVBoxLayout* result = pageColumn(page);
    setScrollContent(scroll, page);
    return result;
}

QVBoxLayout* pageHeading(const QString& title, const QString& intro)
{
    auto* result = new QVBoxLayout;
    result->setSpacing(16);
    result->addWidget(label(title, TextStyle::title2));
    QLabel* introText = label(intro, TextStyle::subheadline, true);
    introText->setWordWrap(true);
    result->addWidget(introText);
    return result;
}

Divider::Divider(QWidget* parent)
    : QFrame(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), borderColor(palette()));
}

namespace {

int labelIndent(const QWidget* box)
{
    return box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
           box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
}

} // namespace

Switch::Switch(const QString& title, const QString& detail, QWidget* parent)
    : QCheckBox(parent)
    , m_title(headline(title))
{
    setText(title); // for accessibility and tests; painted by the label
    setAccessibleDescription(detail);
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(labelIndent(this), 0, 0, 0);
    lines->setSpacing(2);
    for (QLabel* line : {m_title, caption(detail)}) {
        // Clicks on the text reach the check box, as on a check box's own label.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(line);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QCheckBox::sizeHint());
}

QSize Switch::minimumSizeHint() const
{
    return sizeHint();
}

bool Switch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    // The box alone, level with the first line of the label.
    QStyleOptionButton option;
    initStyleOption(&option);
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    const int centre = m_title->geometry().center().y();
    option.rect = QRect(0, centre - height / 2, width, height);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
}

} // namespace style
