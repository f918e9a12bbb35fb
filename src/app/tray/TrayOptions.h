// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The tray program's command line, read before any QApplication exists so that --help and
// --version work without a display.
struct TrayOptions
{
    enum class Action {
        run,
        help,
        version,
        usageError,
    };

    Action action = Action::run;
    // Open no settings window at launch (a start at login).
    bool background = false;
    // The argument that was not understood, for usageError.
    QString unknown;
    // The platform plugin asked for with Qt's own -platform option; empty when none.
    QString platform;
};

// arguments: the words after the program name. Qt's own options (-platform, -style,
// -session and the like, with their values) are accepted and left to QApplication.
TrayOptions parseTrayOptions(const QStringList& arguments);

QString trayUsageText();
