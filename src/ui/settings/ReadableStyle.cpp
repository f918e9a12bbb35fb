// SPDX-License-Identifier: MIT
#include "settings/ReadableStyle.h"

#include "settings/Appearance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Corner radius shared by button panels and check boxes; line-edit frames use 2.
constexpr qreal radius = 3;

// Fills with the Button colour of the active or disabled group. Pressed or checked darkens it by a
// factor of 112, so a value of 224 becomes 200.
void drawPanel(const QStyleOption* option, QPainter* painter)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    QColor fill = option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Button);
    if (option->state & (QStyle::State_Sunken | QStyle::State_On))
        fill = fill.darker(112);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(borderColor(option->palette));
    painter->setBrush(fill);
    // Moving each edge in by half a pixel centres the 1-pixel pen on whole pixels inside the rect,
    // keeping the border crisp and unclipped.
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

// Outline only, with no brush, so the field's own background shows through; the corners are
// slightly tighter than on buttons.
void drawFieldFrame(const QStyleOption* option, QPainter* painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(borderColor(option->palette));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

// Checked and enabled: accent border and fill with a tick in HighlightedText. Checked but
// disabled: the disabled Base fill, a normal border and a tick in disabled WindowText. Unchecked:
// Base fill.
void drawCheckBox(const QStyleOption* option, QPainter* painter)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & QStyle::State_On;
    const QPalette& palette = option->palette;
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Checked, the box is filled with the accent colour, which stands 3:1 off the window.
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    painter->setPen(on && enabled ? accent : borderColor(palette));
    painter->setBrush(on && enabled
                          ? accent
                          : palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    painter->drawRoundedRect(box, radius, radius);
    if (on) {
        QPainterPath tick;
        // Tick points are fractions of the box. For a 16-pixel box they fall at 3.84,8.32 then
        // 6.72,11.2 then 12.16,4.8 from its top-left.
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.30);
        // Pen width is a width divided by 8, but never below 1.5: 16 pixels gives 2, and 10 gives
        // 1.5.
        painter->setPen(QPen(enabled ? palette.color(QPalette::HighlightedText)
                                     : palette.color(QPalette::Disabled, QPalette::WindowText),
                             std::max<qreal>(1.5, box.width() / 8), Qt::SolidLine, Qt::RoundCap,
                             Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    painter->restore();
}

// A 1-pixel line across the vertical centre, inset 5 pixels on each side, in the palette's border
// colour.
void drawMenuSeparator(const QStyleOption* option, QPainter* painter)
{
    // Fusion's line is a fixed shade off the window colour, which vanishes on a dark menu.
    const QRect line = option->rect.adjusted(5, 0, -5, 0);
    painter->fillRect(QRect(line.left(), line.center().y(), line.width(), 1), borderColor(option->palette));
}

} // namespace

// Wraps Fusion, which the proxy takes ownership of. Anything not handled below is drawn by Fusion.
ReadableStyle::ReadableStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    // PE_FrameLineEdit is redrawn for any widget. The other two cases apply only to the widget
    // types checked, and everything else goes to Fusion.
    switch (element) {
    case PE_PanelButtonCommand:
        // Push buttons and the pop-up pickers, whose button Fusion draws with this panel too.
        if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget)) {
            drawPanel(option, painter);
            return;
        }
        break;
    case PE_FrameLineEdit:
        drawFieldFrame(option, painter);
        return;
    case PE_IndicatorCheckBox:
        // Only real check boxes. Indicators drawn for other widgets or with no widget stay with
        // Fusion.
        if (qobject_cast<const QCheckBox*>(widget)) {
            drawCheckBox(option, painter);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ReadableStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    // Only plain separators are replaced. A separator carrying text, or an option that is not a
    // menu item, is left to Fusion.
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator &&
            item->text.isEmpty()) {
            drawMenuSeparator(option, painter);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int ReadableStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    // A menu too tall for the screen becomes scrollable. All other hints come from Fusion.
    if (hint == SH_Menu_Scrollable)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
