// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessTable.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// A process table of made-up processes, for tests whose pids name no real process. Every
// pid is unknown (no such process) until added. Waiting never blocks: a process either has
// ended or it has not.
class FakeProcessTable final : public ProcessTable
{
public:
    struct Process
    {
        Process(quint64 startTime = 1, const QString& name = {}, bool live = true,
                std::optional<QString> refusal = std::nullopt)
            : startTime(startTime)
            , name(name)
            , live(live)
            , refusal(std::move(refusal))
        {}
        quint64 startTime;
        QString name;
        bool live;
        std::optional<QString> refusal; // why signals are refused, if they are
    };

    void add(qint64 pid, const Process& process)
    {
        QMutexLocker lock(&m_mutex);
        m_processes.insert(pid, process);
    }
    // The process ends (it stays listed as a zombie would).
    void end(qint64 pid)
    {
        QMutexLocker lock(&m_mutex);
        if (auto found = m_processes.find(pid); found != m_processes.end())
            found->live = false;
    }

    std::optional<ProcessStatus> status(qint64 pid) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        if (found == m_processes.cend())
            return std::nullopt;
        ProcessStatus status;
        status.startTime = found->startTime;
        status.state = found->live ? 'S' : 'Z';
        return status;
    }
    std::optional<QString> commandName(qint64 pid) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        if (found == m_processes.cend() || found->name.isEmpty())
            return std::nullopt;
        return found->name;
    }
    std::optional<QString> signalRefusal(qint64 pid) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        return found == m_processes.cend() || !found->live ? std::nullopt : found->refusal;
    }
    bool waitUntilEnded(qint64 pid, quint64 startTime, std::chrono::milliseconds) const override
    {
        return !isLive(pid, startTime);
    }

private:
    mutable QMutex m_mutex;
    QHash<qint64, Process> m_processes;
};
