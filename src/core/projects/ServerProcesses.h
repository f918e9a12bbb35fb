// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

class ProcessTable;

// One process, named for good: a pid that is reused belongs to another start time.
struct ProcessIdentity
{
    qint64 pid = 0;
    quint64 startTime = 0;
    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// Everything this run's launches of one project's development server have started, as far as
// the process table shows it. A refresh takes in each launched child while its pid is still
// its own, the members of its process group while that group is still the server's, every
// descendant of a process already recorded (through parent links, so one that left the group
// with setsid is found too), and every orphan we adopted as subreaper whose environment
// carries this record's marker (a helper that detached before it was ever seen). What has
// ended is forgotten; what is recorded stays known after its parent is gone. Usable from any
// thread.
class ServerProcesses final
{
public:
    // The environment variable that marks a launch's processes; each record has its own value.
    static constexpr const char* markerName = "TARNWICK_SERVER";

    // adopter: the process that adopts orphans (we are, as their subreaper); 0 for ourselves.
    explicit ServerProcesses(const ProcessTable& table, qint64 adopter = 0);

    // "TARNWICK_SERVER=<token>", for the launched child's environment.
    QString marker() const;

    // A child that was launched for the project as the leader of its own group. Called while
    // the child is not reaped yet, so that its start time can be read.
    void addLaunch(qint64 pid);

    // Looks at the process table again; returns every live process of the record.
    QList<ProcessIdentity> refresh();
    // What the last refresh found, without looking again.
    QList<ProcessIdentity> recorded() const;
    // Whether the last refresh found nothing live and no launch came since: nothing of the
    // record can run again until the next launch.
    bool ended() const;

    // Sends the signal to every process the last refresh found (never to a reused pid);
    // returns how many it reached.
    int signalAll(int signal) const;

private:
    const ProcessTable& m_table;
    const qint64 m_adopter;
    const QByteArray m_token;
    mutable std::mutex m_mutex;
    QList<ProcessIdentity> m_leaders; // launched children whose group may still hold processes
    QList<ProcessIdentity> m_recorded;
    bool m_refreshedSinceLaunch = false;
};
