// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "common/ProgramText.h"

#include <QTextStream>

int runCommandLine(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QStringLiteral("list"))
        return runListCommand(rest);
    if (command == QStringLiteral("kill"))
        return runKillCommand(rest);
    if (command == QStringLiteral("settings"))
        return runSettingsCommand(rest);
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        QTextStream(stdout) << usageText();
        return 0;
    }
    if (command == QStringLiteral("--version") || command == QStringLiteral("-V")) {
        QTextStream(stdout) << versionText();
        return 0;
    }
    QTextStream(stderr) << "tarnwick: unknown command '" << command << "'\n" << usageText();
    return 2;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: tarnwick [COMMAND]\n"
        "Without a command, Tarnwick+ starts in the system tray.\n"
        "\n"
        "Commands:\n"
        "  list [--json] [PORT...]\n"
        "                  Scan once with the stored settings and print the listed processes,\n"
        "                  one per line as \"name (PID: pid, Port: port)\"; Docker containers\n"
        "                  end with \" [docker]\". With ports, only the processes on those\n"
        "                  ports; a port with none is named on standard error and the exit\n"
        "                  status is 1. --json prints an array of objects with pid, name, port,\n"
        "                  protocol, command, docker, cmdline, cwd, user and project (the last\n"
        "                  four null when unknown).\n"
        "  kill [--dry-run] PORT...|--all\n"
        "                  Scan once, then end every listed process on the given ports, or\n"
        "                  every listed process with --all (TERM, then KILL if it is still\n"
        "                  there after 2 seconds; Docker containers are stopped), printing\n"
        "                  \"Ended ...\" or \"Stopped ...\" for each. Exits 0 only if every one\n"
        "                  ended. --dry-run prints \"Would end ...\" or \"Would stop ...\" for\n"
        "                  each instead, and ends nothing.\n"
        "  settings        Print where the settings are stored, then every stored setting.\n"
        "\n"
        "Options:\n"
        "  -h, --help      Print this help and exit.\n"
        "  -V, --version   Print the version and exit.\n");
}
