// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessTable.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <csignal>
#include <limits>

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
        qint64 parent = 1;
        qint64 group = 0;                          // 0: a group of its own (its pid)
        QHash<QByteArray, QByteArray> environment; // readable variables
        // What it tells about itself; empty or none: it cannot be read.
        QString commandLine;
        QString workingFolder;
        std::optional<ProcessOwner> owner;
        // The ports it holds listening sockets on; none: every port it is asked about.
        std::optional<QList<qint64>> listening;
    };

    // A signal sendSignal delivered.
    struct Signal
    {
        qint64 pid;
        int signal;
        friend bool operator==(const Signal&, const Signal&) = default;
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
        status.parent = found->parent;
        status.group = found->group != 0 ? found->group : pid;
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
    std::optional<QString> commandLine(qint64 pid) const override { return text(pid, &Process::commandLine); }
    std::optional<QString> workingFolder(qint64 pid) const override
    {
        return text(pid, &Process::workingFolder);
    }
    std::optional<ProcessOwner> owner(qint64 pid) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        return found == m_processes.cend() ? std::nullopt : found->owner;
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
    QList<ListedProcess> processes() const override
    {
        QList<qint64> pids;
        {
            QMutexLocker lock(&m_mutex);
            pids = m_processes.keys();
        }
        QList<ListedProcess> listed;
        for (const qint64 pid : pids) {
            if (const std::optional<ProcessStatus> found = status(pid))
                listed.append({pid, *found});
        }
        return listed;
    }
    std::optional<QByteArray> environmentValue(qint64 pid, const QByteArray& name) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        if (found == m_processes.cend() || !found->live || !found->environment.contains(name))
            return std::nullopt;
        return found->environment.value(name);
    }
    // With pinning, signalListener acts as on a system with pidfds; without, nothing is pinned.
    void setPinning(bool pinning)
    {
        QMutexLocker lock(&m_mutex);
        m_pinning = pinning;
    }
    // What startTimeNow answers; the largest value (every process started before) until set.
    void setStartTimeNow(quint64 now)
    {
        QMutexLocker lock(&m_mutex);
        m_now = now;
    }
    quint64 startTimeNow() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    // What listeningSockets answers; none until set.
    void setListeningSockets(const std::optional<QList<ListeningSocket>>& sockets)
    {
        QMutexLocker lock(&m_mutex);
        m_sockets = sockets;
    }

    std::optional<QList<ListeningSocket>> listeningSockets() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_sockets;
    }
    SocketHolding holdsListeningSocket(qint64 pid, qint64 port) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        if (found == m_processes.cend() || !found->live)
            return SocketHolding::holdsNot;
        return !found->listening || found->listening->contains(port) ? SocketHolding::holds
                                                                     : SocketHolding::holdsNot;
    }
    // Pinned: signals through sendSignal, the live listener on the port alone.
    ListenerSignal signalListener(qint64 pid, quint64 startTime, qint64 port, int signal) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_pinning)
                return {ListenerSignal::unpinned, {}};
        }
        if (!isLive(pid, startTime) || holdsListeningSocket(pid, port) != SocketHolding::holds)
            return {ListenerSignal::notListening, {}};
        if (const std::optional<QString> refusal = signalRefusal(pid))
            return {ListenerSignal::refused, *refusal};
        return {sendSignal(pid, startTime, signal) ? ListenerSignal::sent : ListenerSignal::notListening, {}};
    }

    // Records the signal; TERM and KILL end the process.
    bool sendSignal(qint64 pid, quint64 startTime, int signal) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.find(pid);
        if (found == m_processes.end() || !found->live || (startTime != 0 && found->startTime != startTime))
            return false;
        m_signals.append({pid, signal});
        if (signal == SIGTERM || signal == SIGKILL)
            found->live = false;
        return true;
    }

    QList<Signal> sentSignals() const
    {
        QMutexLocker lock(&m_mutex);
        return m_signals;
    }

private:
    std::optional<QString> text(qint64 pid, QString Process::*field) const
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_processes.constFind(pid);
        if (found == m_processes.cend() || ((*found).*field).isEmpty())
            return std::nullopt;
        return (*found).*field;
    }

    mutable QMutex m_mutex;
    mutable QHash<qint64, Process> m_processes;
    mutable QList<Signal> m_signals;
    bool m_pinning = false;
    std::optional<QList<ListeningSocket>> m_sockets;
    quint64 m_now = std::numeric_limits<quint64>::max();
};
