// SPDX-License-Identifier: MIT
#include "projects/ServerProcesses.h"

#include "platform/ProcessTable.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

#include <unistd.h>

ServerProcesses::ServerProcesses(const ProcessTable& table, qint64 adopter)
    : m_table(table)
    , m_adopter(adopter != 0 ? adopter : qint64(::getpid()))
    , m_token(QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
{}

QString ServerProcesses::marker() const
{
    return QString::fromLatin1(markerName) + u'=' + QString::fromLatin1(m_token);
}

void ServerProcesses::addLaunch(qint64 pid)
{
    const std::optional<ProcessStatus> status = m_table.status(pid);
    std::lock_guard lock(m_mutex);
    m_refreshedSinceLaunch = false;
    // Without a start time the pid alone could later name a stranger: then the launch is
    // known only through what the next refresh finds of its group and marker.
    if (status)
        m_leaders.append({pid, status->startTime});
}

QList<ProcessIdentity> ServerProcesses::refresh()
{
    const QList<ListedProcess> all = m_table.processes();
    QHash<qint64, ProcessStatus> byPid;
    QMultiHash<qint64, qint64> children;
    byPid.reserve(all.size());
    for (const ListedProcess& listed : all) {
        byPid.insert(listed.pid, listed.status);
        children.insert(listed.status.parent, listed.pid);
    }
    const auto liveNow = [&](const ProcessIdentity& identity) {
        const auto found = byPid.constFind(identity.pid);
        return found != byPid.cend() && !found->ended() && found->startTime == identity.startTime;
    };

    std::lock_guard lock(m_mutex);
    QSet<qint64> found;
    const auto take = [&](qint64 pid) {
        // Never ourselves or init, whatever the table says.
        if (pid > 1 && pid != m_adopter)
            found.insert(pid);
    };

    for (const ProcessIdentity& identity : std::as_const(m_leaders)) {
        if (liveNow(identity))
            take(identity.pid);
    }
    for (const ProcessIdentity& identity : std::as_const(m_recorded)) {
        if (liveNow(identity))
            take(identity.pid);
    }

    // A group stays the server's while its leader's pid is still the leader's (a zombie
    // holds it too) or while a member we recorded lives on: only once both are gone can the
    // group number pass to a stranger.
    QList<ProcessIdentity> leaders;
    for (const ProcessIdentity& leader : std::as_const(m_leaders)) {
        const auto held = byPid.constFind(leader.pid);
        bool ours = held != byPid.cend() && held->startTime == leader.startTime;
        if (!ours) {
            ours = std::any_of(m_recorded.cbegin(), m_recorded.cend(), [&](const ProcessIdentity& member) {
                return liveNow(member) && byPid.value(member.pid).group == leader.pid;
            });
        }
        if (!ours)
            continue;
        leaders.append(leader);
        for (const ListedProcess& listed : all) {
            if (listed.status.group == leader.pid && !listed.status.ended())
                take(listed.pid);
        }
    }
    m_leaders = leaders;

    // What detached before we ever saw it: re-parented to us, known by the marker it inherited.
    for (auto child = children.constFind(m_adopter); child != children.cend() && child.key() == m_adopter;
         ++child) {
        const qint64 pid = child.value();
        if (found.contains(pid) || byPid.value(pid).ended())
            continue;
        if (m_table.environmentValue(pid, markerName) == m_token)
            take(pid);
    }

    QList<qint64> pending(found.cbegin(), found.cend());
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeLast();
        for (auto child = children.constFind(parent); child != children.cend() && child.key() == parent;
             ++child) {
            const qint64 pid = child.value();
            if (found.contains(pid) || byPid.value(pid).ended())
                continue;
            take(pid);
            if (found.contains(pid))
                pending.append(pid);
        }
    }

    m_recorded.clear();
    for (const qint64 pid : std::as_const(found)) {
        const ProcessStatus& status = byPid[pid];
        if (!status.ended())
            m_recorded.append({pid, status.startTime});
    }
    std::sort(m_recorded.begin(), m_recorded.end(),
              [](const ProcessIdentity& a, const ProcessIdentity& b) { return a.pid < b.pid; });
    m_refreshedSinceLaunch = true;
    return m_recorded;
}

QList<ProcessIdentity> ServerProcesses::recorded() const
{
    std::lock_guard lock(m_mutex);
    return m_recorded;
}

bool ServerProcesses::ended() const
{
    std::lock_guard lock(m_mutex);
    return m_refreshedSinceLaunch && m_recorded.isEmpty();
}

int ServerProcesses::signalAll(int signal) const
{
    const QList<ProcessIdentity> targets = recorded();
    int reached = 0;
    for (const ProcessIdentity& target : targets) {
        if (m_table.sendSignal(target.pid, target.startTime, signal))
            ++reached;
    }
    return reached;
}
