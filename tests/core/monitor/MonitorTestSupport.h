// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace monitortest {

// A recorded tool output from tests/core/monitor/data (found from the tests folder,
// since __FILE__ may be a relative path under ccache).
inline QByteArray fixture(const char* name)
{
    QFile file(QDir::cleanPath(qEnvironmentVariable("TARNWICK_TEST_DATA") +
                               QStringLiteral("/core/monitor/data/") + QString::fromUtf8(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << file.fileName().toStdString();
        return {};
    }
    return file.readAll();
}

// One readable line per record, so a failed comparison shows what differs.
inline std::string summary(const ProcessInfo& p)
{
    const QString text = (p.isDocker ? QStringLiteral("docker ") : QString()) + p.name + u' ' +
                         QString::number(p.pid) + u' ' + QString::number(p.port) + u' ' + p.protocolType +
                         QStringLiteral(" | ") + p.command;
    return text.toStdString();
}

inline std::vector<std::string> summaries(const QList<ProcessInfo>& records)
{
    std::vector<std::string> lines;
    for (const ProcessInfo& record : records)
        lines.push_back(summary(record));
    return lines;
}

inline ProcessInfo listener(const QString& name, qint64 pid, qint64 port)
{
    ProcessInfo p;
    p.name = name;
    p.pid = pid;
    p.port = port;
    p.protocolType = QStringLiteral("TCP");
    p.command = name + QStringLiteral(" line");
    return p;
}

inline ProcessInfo container(const QString& name, qint64 port, const QString& id = QStringLiteral("c0ffee"))
{
    ProcessInfo p;
    p.name = name;
    p.port = port;
    p.protocolType = QStringLiteral("TCP");
    p.command = QStringLiteral("Docker: ") + id;
    p.isDocker = true;
    return p;
}

} // namespace monitortest
