// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"

#include <QJsonArray>

// How one entry is named to the user: "node (PID: 812, Port: 3000)", as the menu titles it.
QString processTitle(const ProcessInfo& entry);

// The same, with " [docker]" after a container's entry, for the command line.
QString processLine(const ProcessInfo& entry);

// The entries as objects with pid, name, port, protocol, command and docker, in order.
QJsonArray processesToJson(const QList<ProcessInfo>& processes);
