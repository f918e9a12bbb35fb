// SPDX-License-Identifier: MIT
#include "settings/Accessibility.h"

#include "settings/TabButton.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>

namespace accessibility {

namespace {

// The dynamic property setRole stores on a widget, holding the role as an int; the factory answers
// only for objects that carry it.
constexpr char roleProperty[] = "tarnwickAccessibleRole";

class ButtonAccessible final : public QAccessibleWidget
{
public:
    ButtonAccessible(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {}

    QString text(QAccessible::Text kind) const override
    {
        // With no accessible name set, the button's visible text serves as its name, so a titled
        // button is announced without extra setup.
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State result = QAccessibleWidget::state();
        // The TabButton test comes first, so a tab reports selectable and selected rather than
        // checked; other checkable buttons report checkable and checked.
        if (const auto* tab = qobject_cast<const TabButton*>(button())) {
            result.selectable = true;
            result.selected = tab->isSelected();
        } else if (button()->isCheckable()) {
            result.checkable = true;
            result.checked = button()->isChecked();
        }
        return result;
    }

    QStringList actionNames() const override
    {
        // The press action is listed first, ahead of whatever the base class offers.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // A disabled button ignores the press, as it would a mouse click.
        if (button()->isEnabled())
            button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    const QVariant role = object ? object->property(roleProperty) : QVariant();
    // Objects without the property, or that are not widgets, get nullptr, leaving them to other
    // factories and Qt's own interfaces.
    if (!role.isValid() || !object->isWidgetType())
        return nullptr;
    const auto kind = static_cast<QAccessible::Role>(role.toInt());
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return new ButtonAccessible(button, kind);
    return new QAccessibleWidget(static_cast<QWidget*>(object), kind);
}

} // namespace

void setRole(QWidget* widget, QAccessible::Role role)
{
    // A function-local static installs the factory once, on the first call, with thread-safe
    // initialisation.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, static_cast<int>(role));
    // A base class's constructor may have had Qt make the stock interface already (setting
    // a button's text announces it); that one is dropped, so the next query takes the role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace accessibility
