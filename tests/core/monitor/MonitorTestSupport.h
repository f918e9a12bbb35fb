// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"
#include "support/TestSupport.h"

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

// A parent that starts a test_listener on 127.0.0.1:port again as soon as one ends, as a
// supervisor of a dev server would. The destructor ends the parent and its listener together.
class RespawningListener final
{
public:
    explicit RespawningListener(quint16 port)
        : m_port(port)
    {
        ProcessSpec plan;
        plan.executable = QStringLiteral("/bin/sh");
        plan.arguments = {QStringLiteral("-c"),
                          QStringLiteral("while :; do \"$0\" 127.0.0.1 \"$1\" >/dev/null; sleep 0.05; done"),
                          qEnvironmentVariable("TARNWICK_TEST_LISTENER"), QString::number(port)};
        plan.newProcessGroup = true;
        QString error;
        m_parent = systemRunner().start(plan, &error);
        EXPECT_TRUE(m_parent) << error.toStdString();
    }
    ~RespawningListener()
    {
        if (!m_parent)
            return;
        m_parent->kill();
        m_parent->waitForExit();
    }
    RespawningListener(const RespawningListener&) = delete;
    RespawningListener& operator=(const RespawningListener&) = delete;

    // The listener that holds the port now, waited for (0 when none came); never `other`.
    qint64 listener(qint64 other = 0) const
    {
        qint64 found = 0;
        testsupport::waitUntil([&] {
            for (const ListedProcess& process : listSystemProcesses()) {
                if (m_parent && process.status.parent == m_parent->pid() && !process.status.ended() &&
                    process.pid != other && testsupport::processListensOn(process.pid, m_port)) {
                    found = process.pid;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    quint16 m_port;
    std::shared_ptr<RunningChild> m_parent;
};

} // namespace monitortest
