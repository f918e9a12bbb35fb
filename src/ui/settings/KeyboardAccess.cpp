// SPDX-License-Identifier: MIT
#include "settings/KeyboardAccess.h"

#include "settings/Appearance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace {

// The ring around the focused control: a sibling of the control, drawn above it and its
// neighbours, kept inside their common parent so that no side of it is cut off.
class FocusRing final : public QWidget
{
public:
    explicit FocusRing(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal half = KeyboardAccess::ringWidth / 2.0;
        painter.setPen(QPen(style::focusColor(), KeyboardAccess::ringWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    }
};

bool isReturn(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

} // namespace

KeyboardAccess::KeyboardAccess(QWidget* scope)
    : QObject(scope)
    , m_scope(scope)
{
    // A dialog opened from the keyboard goes on being used from it: it starts with the ring
    // when the window that opened it was last used by keyboard.
    if (QWidget* owner = scope->parentWidget()) {
        const QList<KeyboardAccess*> others = owner->window()->findChildren<KeyboardAccess*>();
        m_keyboard = std::any_of(others.cbegin(), others.cend(), [this](const KeyboardAccess* other) {
            return other != this && other->m_keyboard;
        });
    }
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

QWidget* KeyboardAccess::ring() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

bool KeyboardAccess::inScope(const QWidget* widget) const
{
    return widget && (widget == m_scope || m_scope->isAncestorOf(widget));
}

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event)
{
    // The application's filter: it sees the focused control move, resize, hide and change
    // parent as well as every key and mouse press.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) {
        if (m_target && watched == m_target.data() &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide ||
             type == QEvent::ParentChange))
            place();
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_scope->window())
        return false;
    const bool keyboard = type == QEvent::KeyPress;
    if (keyboard != m_keyboard) {
        m_keyboard = keyboard;
        place();
    }
    // A button takes Return and Enter like Space; without this a dialog would press its
    // default button instead of the one that has the focus.
    if (keyboard && inScope(widget) && isReturn(static_cast<QKeyEvent*>(event))) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->hasFocus()) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    return false;
}

void KeyboardAccess::focusChanged(QWidget* now)
{
    // The window itself holds the focus only while none of its controls does.
    m_target = inScope(now) && !now->isWindow() ? now : nullptr;
    place();
}

void KeyboardAccess::place()
{
    QWidget* parent = m_target ? m_target->parentWidget() : nullptr;
    if (!m_keyboard || !parent || !m_target->isVisible()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    if (!m_ring || m_ring->parentWidget() != parent) {
        delete m_ring;
        m_ring = new FocusRing(parent);
    }
    constexpr int margin = ringWidth + ringGap;
    m_ring->setGeometry(
        m_target->geometry().adjusted(-margin, -margin, margin, margin).intersected(parent->rect()));
    m_ring->raise();
    m_ring->show();
    m_ring->update();
}

namespace style {

QColor focusColor()
{
    const QPalette palette = QApplication::palette();
    return isDarkPalette(palette) ? QColor(Qt::white) : palette.color(QPalette::Active, QPalette::WindowText);
}

namespace {

void collect(QWidget* widget, QList<QWidget*>& found);

void collectLayout(QLayout* layout, QList<QWidget*>& found)
{
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (QWidget* widget = item->widget())
            collect(widget, found);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, found);
    }
}

void collect(QWidget* widget, QList<QWidget*>& found)
{
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget())
            collect(scroll->widget(), found);
        return;
    }
    if (widget->focusPolicy() & Qt::TabFocus) {
        found.append(widget);
        return;
    }
    if (QLayout* layout = widget->layout())
        collectLayout(layout, found);
}

} // namespace

void followReadingOrder(QWidget* root)
{
    QList<QWidget*> order;
    if (QLayout* layout = root->layout())
        collectLayout(layout, order);
    if (order.isEmpty())
        return;
    // The chain continues from the last control before `root` (the tab bar's stop); Qt
    // orders only from a control that takes focus.
    QWidget* previous = nullptr;
    for (QWidget* walk = root->previousInFocusChain(); walk && walk != root;
         walk = walk->previousInFocusChain()) {
        if (root->isAncestorOf(walk))
            continue;
        if (walk->focusPolicy() & Qt::TabFocus) {
            previous = walk;
            break;
        }
    }
    for (QWidget* widget : std::as_const(order)) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace style
