// SPDX-License-Identifier: MIT
#include "MenuDescription.h"

#include "statusbar/TrayMenu.h"

#include <QAction>
#include <QMenu>

// Walks the actions in menu order and builds one row each; an item with a submenu adds its own row
// ending in " >", then the submenu's rows from the recursive call, each indented two more spaces.
QStringList describeMenu(const QMenu* menu, const QString& indent)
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
        if (!item->shortcut().isEmpty())
            row += QStringLiteral(" [%1]").arg(item->shortcut().toString(QKeySequence::PortableText));
        if (const auto process = TrayMenu::representedProcess(item)) {
            row += QStringLiteral(" {%1 %2 %3 %4%5}")
                       .arg(process->name)
                       .arg(process->pid)
                       .arg(process->port)
                       .arg(process->protocolType, process->isDocker ? QStringLiteral(" docker") : QString());
        }
        if (const auto tag = TrayMenu::projectTag(item))
            row += QStringLiteral(" {tag %1}").arg(*tag);
        if (item->menu() != nullptr) {
            rows << row + QStringLiteral(" >");
            rows << describeMenu(item->menu(), indent + QStringLiteral("  "));
            continue;
        }
        rows << row;
    }
    return rows;
}
