// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QMenu;

// One line per menu row, submenus indented below their item, so a whole menu compares as a
// list of texts and a mismatch shows the row that differs:
//   "Refresh [Ctrl+R]", "---", "Projects (disabled)", "api >", "  Stop Server {tag 0}",
//   "node (PID: 1, Port: 3000) {node 1 3000 TCP}".
QStringList describeMenu(const QMenu* menu, const QString& indent = {});
