// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// The command-line front end: `tarnwick settings | list [--json] [PORT...] |
// kill [--dry-run] PORT...|--all`.
// Runs without a display. Returns the process exit code.
int runCommandLine(const QStringList& arguments);

// Each subcommand, given the words after its name.
int runSettingsCommand(const QStringList& arguments);
int runListCommand(const QStringList& arguments);
int runKillCommand(const QStringList& arguments);

// The usage text printed for a bad subcommand (exit 2).
QString usageText();
