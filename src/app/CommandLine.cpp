// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <cstdio>

QString usageText()
{
    return QStringLiteral("Usage: tarnwick                  start the tray program\n"
                          "       tarnwick settings         show the settings and where they are stored\n"
                          "       tarnwick list [--json]    list the monitored listening processes\n"
                          "       tarnwick kill PORT...     end the processes listening on these ports\n");
}

int runCommandLine(const QStringList& arguments)
{
    // With no arguments value(0) is empty, which matches no command and falls through to the usage
    // text.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("settings"))
        return runSettingsCommand(rest);
    if (command == QLatin1String("list"))
        return runListCommand(rest);
    if (command == QLatin1String("kill"))
        return runKillCommand(rest);
    // Any unknown command prints the usage to stderr and exits with 2, the same code as an
    // argument error within a command.
    std::fputs(qPrintable(usageText()), stderr);
    return 2;
}
