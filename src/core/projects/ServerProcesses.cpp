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

namespace {

// The process table at one moment, by pid and by parent.
struct Snapshot
{
    explicit Snapshot(QList<ListedProcess> listed)
        : all(std::move(listed))
    {
        byPid.reserve(all.size());
        for (const ListedProcess& each : std::as_const(all)) {
            byPid.insert(each.pid, each.status);
            children.insert(each.status.parent, each.pid);
        }
    }

    // Whether the identity's pid still names the same live process.
    bool liveNow(const ProcessIdentity& identity) const
    {
        const auto found = byPid.constFind(identity.pid);
        return found != byPid.cend() && !found->ended() && found->startTime == identity.startTime;
    }

    // The live children of parent.
    QList<qint64> liveChildren(qint64 parent) const
    {
        QList<qint64> live;
        for (auto child = children.constFind(parent); child != children.cend() && child.key() == parent;
             ++child) {
            if (!byPid.value(child.value()).ended())
                live.append(child.value());
        }
        return live;
    }

    QList<ListedProcess> all;
    QHash<qint64, ProcessStatus> byPid;
    QMultiHash<qint64, qint64> children;
};

// The pids a refresh finds: never ourselves or init, whatever the table says.
class Found
{
public:
    explicit Found(qint64 adopter)
        : m_adopter(adopter)
    {}

    // Whether pid was newly taken.
    bool take(qint64 pid)
    {
        if (pid <= 1 || pid == m_adopter || m_pids.contains(pid))
            return false;
        m_pids.insert(pid);
        return true;
    }

    bool contains(qint64 pid) const { return m_pids.contains(pid); }
    const QSet<qint64>& pids() const { return m_pids; }

private:
    const qint64 m_adopter;
    QSet<qint64> m_pids;
};

void takeLive(const Snapshot& table, const QList<ProcessIdentity>& identities, Found& found)
{
    for (const ProcessIdentity& identity : identities) {
        if (table.liveNow(identity))
            found.take(identity.pid);
    }
}

// A group stays the server's while its leader's pid is still the leader's (a zombie holds
// it too) or while a member we recorded lives on: only once both are gone can the group
// number pass to a stranger. Takes the live members of each such group; returns their
// leaders.
QList<ProcessIdentity> takeServerGroups(const Snapshot& table, const QList<ProcessIdentity>& leaders,
                                        const QList<ProcessIdentity>& recorded, Found& found)
{
    QList<ProcessIdentity> kept;
    for (const ProcessIdentity& leader : leaders) {
        const auto held = table.byPid.constFind(leader.pid);
        bool ours = held != table.byPid.cend() && held->startTime == leader.startTime;
        if (!ours) {
            ours = std::any_of(recorded.cbegin(), recorded.cend(), [&](const ProcessIdentity& member) {
                return table.liveNow(member) && table.byPid.value(member.pid).group == leader.pid;
            });
        }
        if (!ours)
            continue;
        kept.append(leader);
        for (const ListedProcess& listed : table.all) {
            if (listed.status.group == leader.pid && !listed.status.ended())
                found.take(listed.pid);
        }
    }
    return kept;
}

// What detached before we ever saw it: re-parented to us, known by the marker it inherited.
void takeMarkedOrphans(const Snapshot& table, const ProcessTable& processes, qint64 adopter,
                       const QByteArray& token, Found& found)
{
    for (const qint64 pid : table.liveChildren(adopter)) {
        if (!found.contains(pid) && processes.environmentValue(pid, ServerProcesses::markerName) == token)
            found.take(pid);
    }
}

// Every live descendant of what was found, through parent links.
void takeDescendants(const Snapshot& table, Found& found)
{
    QList<qint64> pending(found.pids().cbegin(), found.pids().cend());
    while (!pending.isEmpty()) {
        for (const qint64 pid : table.liveChildren(pending.takeLast())) {
            if (found.take(pid))
                pending.append(pid);
        }
    }
}

// The live processes among pids, in pid order.
QList<ProcessIdentity> liveIdentities(const Snapshot& table, const QSet<qint64>& pids)
{
    QList<ProcessIdentity> live;
    for (const qint64 pid : pids) {
        const ProcessStatus status = table.byPid.value(pid);
        if (!status.ended())
            live.append({pid, status.startTime});
    }
    std::sort(live.begin(), live.end(),
              [](const ProcessIdentity& a, const ProcessIdentity& b) { return a.pid < b.pid; });
    return live;
}

} // namespace

QList<ProcessIdentity> ServerProcesses::refresh()
{
    const Snapshot table(m_table.processes());
    std::lock_guard lock(m_mutex);
    Found found(m_adopter);
    takeLive(table, m_leaders, found);
    takeLive(table, m_recorded, found);
    m_leaders = takeServerGroups(table, m_leaders, m_recorded, found);
    takeMarkedOrphans(table, m_table, m_adopter, m_token, found);
    takeDescendants(table, found);
    m_recorded = liveIdentities(table, found.pids());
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
