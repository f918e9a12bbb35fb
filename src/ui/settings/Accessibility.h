// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>

class QWidget;

// What screen readers learn about the controls the settings draw themselves. A widget given
// a role here is reported with that role; a button also reports its state (a tab button as
// selected, a checkable one as checked) and can be pressed through the accessibility bus.
namespace accessibility {

void setRole(QWidget* widget, QAccessible::Role role);

} // namespace accessibility
