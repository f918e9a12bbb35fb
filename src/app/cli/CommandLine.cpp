// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "common/ProgramText.h"

#include <QTextStream>

// Dispatches on the first word alone and hands the rest to the subcommand unchanged. Help and
// version exit 0 and an unknown word exits 2; otherwise the subcommand's own exit code is
// returned.
int runCommandLine(const QStringList& arguments)
{
    // An empty list yields an empty command, which matches nothing and ends as an unknown command.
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
