// SPDX-License-Identifier: MIT
#include "MenuDescription.h"

#include "statusbar/TrayMenu.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>

QStringList describeMenu(const QMenu* menu, const QList<ProjectConfig>& projects, const QString& indent)
{
    QStringList rows;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            rows << indent + QStringLiteral("---");
            continue;
        }
        QString row = indent + item->text();
        if (!item->isEnabled())
            row += QStringLiteral(" (disabled)");
        // PortableText spells keys the same on every platform, for example "Ctrl+R".
        if (!item->shortcut().isEmpty())
            row += QStringLiteral(" [%1]").arg(item->shortcut().toString(QKeySequence::PortableText));
        // A process row gets its record in braces, for example "{node 1 3000 TCP}", with " docker"
        // added for a container. DBusMenuTest strips this suffix, since the bus does not show it.
        if (const auto process = TrayMenu::representedProcess(item)) {
            row += QStringLiteral(" {%1 %2 %3 %4%5}")
                       .arg(process->name)
                       .arg(process->pid)
                       .arg(process->port)
                       .arg(process->protocolType, process->isDocker ? QStringLiteral(" docker") : QString());
        }
        // The carried id is looked up in `projects`; it stays "?" when none matches, and if
        // several match, the last one wins.
        if (const auto id = TrayMenu::projectId(item)) {
            QString name = QStringLiteral("?");
            for (const ProjectConfig& project : projects) {
                if (project.id == *id)
                    name = project.name;
            }
            row += QStringLiteral(" {project %1}").arg(name);
        }
        // A row with a submenu is followed by that submenu's rows, one level deeper.
        if (item->menu() != nullptr) {
            rows << row + QStringLiteral(" >");
            rows << describeMenu(item->menu(), projects, indent + QStringLiteral("  "));
            continue;
        }
        rows << row;
    }
    return rows;
}

QString shownToolTip(QMenu* menu, const QString& title)
{
    // A closed menu is opened at the top-left corner. If its window is never exposed, a marker
    // text is returned in place of a tooltip.
    if (!menu->isVisible()) {
        menu->popup(QPoint(0, 0));
        if (!QTest::qWaitForWindowExposed(menu))
            return QStringLiteral("(the menu did not open)");
    }
    // Whatever an earlier row showed goes first, so that nothing is read twice.
    QToolTip::hideText();
    // Waits for the old tooltip to go; a timeout here is ignored.
    testsupport::waitUntil([] { return !QToolTip::isVisible(); });
    const QList<QAction*> rows = menu->actions();
    // The first row whose text equals the title exactly.
    const auto row =
        std::find_if(rows.cbegin(), rows.cend(), [&](const QAction* a) { return a->text() == title; });
    if (row == rows.cend())
        return QStringLiteral("(no row titled %1)").arg(title);
    // A help event at the row's centre, in local and global coordinates and sent directly, asks
    // for the tooltip as a resting pointer would.
    const QPoint at = menu->actionGeometry(*row).center();
    QHelpEvent event(QEvent::ToolTip, at, menu->mapToGlobal(at));
    QCoreApplication::sendEvent(menu, &event);
    // Empty when the event shows no tooltip.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
