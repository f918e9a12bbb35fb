// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ProcessInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

class QMenu;

// One line per menu row, submenus indented below their item, so a whole menu compares as a
// list of texts and a mismatch shows the row that differs:
//   "Refresh [Ctrl+R]", "---", "Projects (disabled)", "api >", "  Stop Server {project api}",
//   "node (PID: 1, Port: 3000) {node 1 3000 TCP}".
// A project command names the project of `projects` whose id it carries ("?" for none).
QStringList describeMenu(const QMenu* menu, const QList<ProjectConfig>& projects = {},
                         const QString& indent = {});

// The tooltip the open menu shows while the pointer rests on the row titled `title`, empty when
// it shows none, as a help event asks for it. Opens the menu first when it is closed (which
// rebuilds a controller's menu, as on a desktop).
QString shownToolTip(QMenu* menu, const QString& title);

// A TCP listener as the menus list it (a container's row where isDocker), its command line of
// no concern to them.
inline ProcessInfo listedProcess(const QString& name, qint64 pid, qint64 port, bool isDocker = false)
{
    ProcessInfo entry;
    entry.pid = pid;
    entry.name = name;
    entry.port = port;
    entry.protocolType = QStringLiteral("TCP");
    entry.command = QStringLiteral("whole line");
    entry.isDocker = isDocker;
    return entry;
}
