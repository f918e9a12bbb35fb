// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

#include <optional>

// One line of lsof's listing (`lsof -i … -P -n`), read by position: COMMAND PID USER FD TYPE
// DEVICE SIZE/OFF NODE NAME, with lsof's "(LISTEN)" and anything else after the ninth field
// ignored. Fields are separated by runs of horizontal white space. The views point into the
// line.
struct LsofLine
{
    QStringView command;       // as lsof shows it, possibly cut short
    std::optional<qint64> pid; // none when the second field is not a whole number
    QStringView node;          // the protocol, e.g. "TCP"
    qint64 port = 0;           // the whole number after the socket name's last ":"
};

// None for a line of fewer than nine fields, or whose socket name does not end in ":" and a
// whole number ("*:*", the header's "NAME"). Every caller chooses which lines it keeps.
std::optional<LsofLine> parseLsofLine(QStringView line);
