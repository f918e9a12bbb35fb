// SPDX-License-Identifier: MIT
#include "settings/TabButton.h"

#include "settings/Accessibility.h"
#include "settings/SettingsStyle.h"
#include "settings/SymbolIcons.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int verticalInset = 10;
constexpr int horizontalInset = 6;
constexpr int iconTextSpacing = 6;
// The accent bar along the bottom edge of the selected button.
constexpr int selectionBarHeight = 2;

QFont captionFont()
{
    // Caption at 11 of body 13, medium weight.
    QFont result = style::font(style::TextStyle::subheadline);
    result.setWeight(QFont::Medium);
    return result;
}

// The symbol is a square as tall as a medium-weight body text line, independent of the button's
// smaller caption font.
int symbolPixels()
{
    QFont symbolFont = style::font(style::TextStyle::body);
    symbolFont.setWeight(QFont::Medium);
    return QFontMetrics(symbolFont).height();
}

} // namespace

TabButton::TabButton(const QString& title, const QString& icon, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_icon(icon)
    , m_isSelected(isSelected)
{
    setText(title);
    setFont(captionFont());
    setCursor(Qt::PointingHandCursor);
    // The bar makes one of its buttons the Tab key's stop.
    setFocusPolicy(Qt::NoFocus);
    // The layout hands out the bar's width by stretch alone, so all buttons get the same.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    accessibility::setRole(this, QAccessible::PageTab);
}

void TabButton::setSelected(bool isSelected)
{
    // Setting the same state again does nothing: no repaint and no accessibility event.
    if (m_isSelected == isSelected)
        return;
    m_isSelected = isSelected;
    update();
    // The event only flags that the selected state changed; assistive tools read the new value
    // from the button.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TabButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Left gives −1 and Right gives +1. The key is consumed here and not passed on to the base
        // class.
        Q_EMIT stepRequested(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize TabButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The height fits the taller of symbol and caption. For example, a 16-pixel symbol, a 14-pixel
    // caption and 10-pixel insets give 36 high; the width is 12 + 16 + 6 + the title's width.
    const int contentHeight = std::max(symbolPixels(), metrics.height());
    return {2 * horizontalInset + symbolPixels() + iconTextSpacing + metrics.horizontalAdvance(m_title),
            2 * verticalInset + contentHeight};
}

QSize TabButton::minimumSizeHint() const
{
    return sizeHint();
}

void TabButton::changeEvent(QEvent* event)
{
    // The size hint depends on the font's metrics, so the layout is asked to query it again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void TabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor accent = style::accent();
    if (m_isSelected) {
        QColor tint = accent;
        tint.setAlphaF(0.1);
        // The selected button gets a 10% accent wash.
        painter.fillRect(rect(), tint);
    }
    if (isDown()) {
        QColor pressed = palette().color(QPalette::WindowText);
        pressed.setAlphaF(0.06);
        // The pressed overlay is painted over the selection tint, so both can show at once.
        painter.fillRect(rect(), pressed);
    }

    // Symbol and caption, centred together in the button.
    const QFontMetrics metrics(font());
    const int symbolSize = symbolPixels();
    const int textWidth = metrics.horizontalAdvance(m_title);
    const int contentWidth = symbolSize + iconTextSpacing + textWidth;
    const QRect content = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // max(0, …) pins the group to the left inset when it is wider than the space. For example, 60
    // pixels of room for 80 of content starts at content.x(), and the title is elided below.
    int x = content.x() + std::max(0, (content.width() - contentWidth) / 2);
    const int centreY = content.center().y();

    const QColor symbolColor = m_isSelected ? accent : style::secondary();
    // The icon is rebuilt on each paint with the colour for the current state.
    const QIcon symbol = symbolIcon(m_icon, symbolColor);
    symbol.paint(&painter, QRect(x, centreY - symbolSize / 2, symbolSize, symbolSize));
    x += symbolSize + iconTextSpacing;

    painter.setPen(m_isSelected ? accent : palette().color(QPalette::WindowText));
    // QRect::right() is inclusive, hence the +1 to reach the content's last column.
    const QRect textRect(x, content.y(), content.right() - x + 1, content.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_title, Qt::ElideRight, textRect.width()));

    if (m_isSelected)
        painter.fillRect(QRect(0, height() - selectionBarHeight, width(), selectionBarHeight), accent);
}
