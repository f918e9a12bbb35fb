// SPDX-License-Identifier: MIT
#include "monitor/ProcessText.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// Empty text is treated as unknown, so the JSON holds null rather than an empty string.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// "~/src/shop" for a folder inside the home folder. A home of "/" (system users) would make
// every folder "~" something, and helps nobody.
QString folderText(const QString& folder, const QString& homeFolder)
{
    // A prefix match alone is not enough, so the lines below check what follows the home part.
    if (homeFolder.isEmpty() || homeFolder == u'/' || !folder.startsWith(homeFolder))
        return folder;
    if (folder.size() == homeFolder.size())
        return QStringLiteral("~");
    // Home "/home/ann" with folder "/home/annex" shares the prefix, but the next character is 'x',
    // not '/', so the folder is returned unchanged.
    if (folder.at(homeFolder.size()) != u'/')
        return folder;
    // For home "/home/ann", "/home/ann/src/shop" becomes "~/src/shop".
    return u'~' + folder.mid(homeFolder.size());
}

} // namespace

QString processTitle(const ProcessInfo& entry)
{
    // Joined, not formatted with arg(): a name may itself hold "%1".
    return entry.name + QStringLiteral(" (PID: ") + QString::number(entry.pid) + QStringLiteral(", Port: ") +
           QString::number(entry.port) + u')';
}

QString processLine(const ProcessInfo& entry)
{
    QString line = processTitle(entry);
    if (entry.isDocker)
        line += QStringLiteral(" [docker]");
    return line;
}

QJsonArray processesToJson(const QList<ProcessInfo>& processes)
{
    QJsonArray array;
    for (const ProcessInfo& entry : processes) {
        array.append(QJsonObject{
            {QStringLiteral("pid"), entry.pid},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("port"), entry.port},
            {QStringLiteral("protocol"), entry.protocolType},
            {QStringLiteral("command"), entry.command},
            {QStringLiteral("docker"), entry.isDocker},
            {QStringLiteral("cmdline"), textOrNull(entry.commandLine)},
            {QStringLiteral("cwd"), textOrNull(entry.workingFolder)},
            {QStringLiteral("user"), textOrNull(entry.user)},
            {QStringLiteral("project"), textOrNull(entry.project)},
        });
    }
    return array;
}

QStringList processDetailLines(const ProcessInfo& entry, const QString& homeFolder)
{
    QStringList lines;
    if (entry.isDocker) {
        lines.append(QStringLiteral("Container: ") + entry.name);
        static const QString idPrefix = QStringLiteral("Docker: ");
        // An ID line needs text after the prefix: a command of just "Docker: " gives only the
        // Container line.
        if (entry.command.startsWith(idPrefix) && entry.command.size() > idPrefix.size())
            lines.append(QStringLiteral("ID: ") + entry.command.mid(idPrefix.size()));
        // Containers return here, so they never get Command, Folder, User or Project lines.
        return lines;
    }
    if (!entry.commandLine.isEmpty())
        lines.append(QStringLiteral("Command: ") + entry.commandLine);
    if (!entry.workingFolder.isEmpty())
        lines.append(QStringLiteral("Folder: ") + folderText(entry.workingFolder, homeFolder));
    // A known user is shown only when otherUser is set.
    if (!entry.user.isEmpty() && entry.otherUser)
        lines.append(QStringLiteral("User: ") + entry.user);
    if (!entry.project.isEmpty())
        lines.append(QStringLiteral("Project: ") + entry.project);
    return lines;
}

QString processToolTip(const ProcessInfo& entry, const QString& homeFolder)
{
    // With no detail lines the result is an empty string.
    return processDetailLines(entry, homeFolder).join(u'\n');
}

QString canonicalHomeFolder()
{
    const QString home = QDir::homePath();
    // canonicalFilePath resolves symlinks, so the home matches working folders as the kernel
    // reports them for folderText's prefix test. It gives an empty string when the path does not
    // exist, which is why cleanPath is the fallback.
    const QString canonical = QFileInfo(home).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(home) : canonical;
}
