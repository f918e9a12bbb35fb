// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"

#include <QJsonArray>

// How one entry is named to the user: "node (PID: 812, Port: 3000)", as the menu titles it.
QString processTitle(const ProcessInfo& entry);

// The same, with " [docker]" after a container's entry, for the command line.
QString processLine(const ProcessInfo& entry);

// The entries as objects with pid, name, port, protocol, command and docker, then cmdline,
// cwd, user and project (null when unknown), in order.
QJsonArray processesToJson(const QList<ProcessInfo>& processes);

// What an entry is beyond its title, one line each, leaving out what could not be read:
//   "Command: node server.js --port 3000", "Folder: ~/src/shop", "User: www-data" (only
//   when it is not the user running this program), "Project: shop";
// for a container "Container: web" and "ID: abc123def456". A folder inside homeFolder starts
// with "~" in its place.
QStringList processDetailLines(const ProcessInfo& entry, const QString& homeFolder);

// The same lines as one text, as the menu shows it when pointing at the entry.
QString processToolTip(const ProcessInfo& entry, const QString& homeFolder);

// The user's home folder, canonical as the kernel names working folders. Touches the file
// system: ask once, not at every opening of the menu.
QString canonicalHomeFolder();
