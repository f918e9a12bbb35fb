// SPDX-License-Identifier: MIT
#include "monitor/ProcessText.h"

#include <QJsonObject>

// processLine builds on this text, so changing the title here changes the command-line line as
// well.
QString processTitle(const ProcessInfo& entry)
{
    // Joined, not formatted with arg(): a name may itself hold "%1".
    return entry.name + QStringLiteral(" (PID: ") + QString::number(entry.pid) + QStringLiteral(", Port: ") +
           QString::number(entry.port) + u')';
}

QString processLine(const ProcessInfo& entry)
{
    QString line = processTitle(entry);
    // The tag goes after the closing parenthesis and only for containers, e.g. "redis (PID: 41,
    // Port: 6379) [docker]".
    if (entry.isDocker)
        line += QStringLiteral(" [docker]");
    return line;
}

QJsonArray processesToJson(const QList<ProcessInfo>& processes)
{
    QJsonArray array;
    for (const ProcessInfo& entry : processes) {
        // Every object carries all six keys; docker is written as false for ordinary processes
        // rather than left out.
        array.append(QJsonObject{
            {QStringLiteral("pid"), entry.pid},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("port"), entry.port},
            {QStringLiteral("protocol"), entry.protocolType},
            {QStringLiteral("command"), entry.command},
            {QStringLiteral("docker"), entry.isDocker},
        });
    }
    return array;
}
