// SPDX-License-Identifier: MIT
#include "settings/SettingsWidgets.h"

#include "settings/Accessibility.h"
#include "settings/Appearance.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsStyle.h"
#include "settings/SymbolIcons.h"

#include <QAccessible>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>

namespace style {

Divider::Divider(QWidget* parent)
    : QFrame(parent)
{
    // One pixel tall with a fixed vertical policy, so a layout never gives it more height; the
    // expanding horizontal policy lets it span its whole column.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole one-pixel rect with the palette's border colour, so the line follows palette
    // changes on the next repaint; QFrame's own frame drawing is not used.
    painter.fillRect(rect(), borderColor(palette()));
}

namespace {

int labelIndent(const QWidget* box)
{
    // The x at which a plain check box's text starts: the style's indicator width plus its gap to
    // the label. The switch indents its labels by this amount so they line up with ordinary check
    // boxes.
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
    // The layout is installed on the check box itself, so both labels become its children and
    // sizeHint can read their combined size from layout().
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(labelIndent(this), 0, 0, 0);
    lines->setSpacing(2);
    // The headline goes above the caption, in list order.
    for (QLabel* line : {m_title, caption(detail)}) {
        // Clicks on the text reach the check box, as on a check box's own label.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(line);
    }
    // Height stays at the size hint; width follows the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const
{
    // The labels' size, grown to at least what QCheckBox asks for, so a short title never makes
    // the widget smaller than the indicator.
    return layout()->sizeHint().expandedTo(QCheckBox::sizeHint());
}

QSize Switch::minimumSizeHint() const
{
    // The minimum is the full hint, so a layout never squeezes the two lines of text.
    return sizeHint();
}

bool Switch::hitButton(const QPoint& pos) const
{
    // Any point inside the widget counts as a hit, so a click on the caption below the title also
    // toggles the box.
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    // The box alone, level with the first line of the label.
    QStyleOptionButton option;
    initStyleOption(&option);
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    // Depends on the layout having placed the title. For example, a title centred at y 9 and an
    // indicator 16 tall give a box from y 1 to y 17.
    const int centre = m_title->geometry().center().y();
    option.rect = QRect(0, centre - height / 2, width, height);
    QPainter painter(this);
    // Only the indicator primitive is drawn. The text set with setText is not painted here,
    // because the labels show it.
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
}

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent)
{
    constexpr int dotSize = 8;
    // Fixed 8 × 8, so the dot stays a circle whatever the layout offers.
    setFixedSize(dotSize, dotSize);
}

void StatusDot::setRunning(bool running)
{
    m_running = running;
    // A repaint is enough, because the colour is read only in paintEvent.
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(m_running ? Color::green : Color::secondary));
    // The ellipse fills the whole widget rect. The dot is drawn in the secondary colour while not
    // running.
    painter.drawEllipse(QRectF(rect()));
}

Segment::Segment(const QString& text, Position position, QWidget* parent)
    : QPushButton(text, parent)
    , m_position(position)
{
    // Checkable, so the segment keeps its chosen state. This class does not make sibling segments
    // exclusive.
    setCheckable(true);
    // Keeps the segment from becoming a dialog's default button when it gets focus, so Enter does
    // not press it.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    // One of several choices, checked or not, as a screen reader should tell it.
    accessibility::setRole(this, QAccessible::RadioButton);
}

void Segment::paintEvent(QPaintEvent*)
{
    constexpr qreal radius = 5;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outer ends are rounded: draw the frame wider than the segment and let the
    // widget's edge cut off the side that joins the next segment.
    QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // For example, a middle segment 80 wide has its frame widened from 0.5–79.5 to −9.5–89.5. Both
    // rounded ends then lie outside the widget, and only straight top and bottom edges show. The
    // 0.5 insets put the 1-pixel pen on pixel centres.
    if (m_position != Position::first)
        frame.setLeft(frame.left() - 2 * radius);
    if (m_position != Position::last)
        frame.setRight(frame.right() + 2 * radius);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);

    QColor fill = isChecked() ? accent() : palette().color(QPalette::Button);
    // While pressed, the segment is 15% darker than its normal or checked fill.
    if (isDown())
        fill = fill.darker(115);
    painter.fillPath(shape, fill);
    painter.setPen(borderColor(palette()));
    painter.drawPath(shape);
    // The frame's right border is cut off for every segment but the last, and the next segment's
    // left border is cut off too. This line is therefore the only divider between two segments.
    if (m_position != Position::last)
        painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    // Text contrasts with the accent fill when checked, and with the button colour otherwise.
    painter.setPen(palette().color(isChecked() ? QPalette::HighlightedText : QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

GradientButton::GradientButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    QFont bold = style::font(TextStyle::body);
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click presses the button without taking the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    // Fixed at its size hint in both directions.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GradientButton::sizeHint() const
{
    const QFontMetrics metrics(QWidget::font());
    // Margins, then a square icon as tall as a text line, the spacing, and the text. For example,
    // a 16-pixel line and 100-pixel text give 48+16+8+100 = 172 by 24+16 = 40.
    return {horizontalMargin * 2 + metrics.height() + spacing + metrics.horizontalAdvance(text()),
            verticalMargin * 2 + metrics.height()};
}

QSize GradientButton::minimumSizeHint() const
{
    return sizeHint();
}

void GradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Corner radius 25, which on a button this low rounds the ends fully.
    const qreal radius = std::min<qreal>(cornerRadius, height() / 2.0);
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    // The gradient runs across the width, from the left edge to the right.
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, orange());
    gradient.setColorAt(1, red());
    painter.fillPath(capsule, gradient);
    if (isDown())
        painter.fillPath(capsule, QColor(0, 0, 0, 40));

    const QFontMetrics metrics(QWidget::font());
    const int symbolSize = metrics.height();
    const int contentWidth = symbolSize + spacing + metrics.horizontalAdvance(text());
    // Centres the heart-and-text group. At the size hint, this puts x exactly at horizontalMargin.
    int x = (width() - contentWidth) / 2;
    const int top = (height() - symbolSize) / 2;
    symbolIcon(QStringLiteral("heart.fill"), Qt::white)
        .paint(&painter, QRect(x, top, symbolSize, symbolSize));
    x += symbolSize + spacing;
    painter.setPen(Qt::white);
    // The text rect runs from after the heart to the right edge and is left-aligned in it.
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace style
