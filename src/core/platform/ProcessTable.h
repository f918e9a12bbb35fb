// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SocketTable.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One process as the system's process table shows it.
struct ProcessStatus
{
    // When the process started (clock ticks after boot). With the pid it names one process
    // for good: a pid that is reused belongs to a process with another start time.
    quint64 startTime = 0;
    char state = 0; // 'R', 'S', ..., 'Z' for a zombie
    qint64 parent = 0;
    qint64 group = 0;

    // A zombie has ended; only its parent has yet to collect it.
    bool ended() const { return state == 'Z' || state == 'X'; }
};

// Who owns a process.
struct ProcessOwner
{
    QString name;               // the user name, or the uid in decimal when the uid has no name
    bool isCurrentUser = false; // the user this program runs as
};

// One row of the whole table.
struct ListedProcess
{
    qint64 pid = 0;
    ProcessStatus status;
};

// Whether a process holds a listening socket, as far as its open files can be read.
enum class SocketHolding {
    holds,
    holdsNot, // also: the process has gone
    unknown,  // its open files cannot be read (another user's process)
};

// What became of a signal meant for the process that listens on a port.
struct ListenerSignal
{
    enum Outcome {
        sent,
        notListening, // the process has gone, is another one now, or no longer holds the socket
        refused,      // we may not signal it; reason says why
        unpinned,     // this system cannot pin a process (no pidfds): nothing was done
    };
    Outcome outcome = unpinned;
    QString reason;
};

// Every process of the machine with its status, as the kernel lists them (Linux: /proc);
// a process that ends meanwhile is simply not listed. Empty where they cannot be read.
QList<ListedProcess> listSystemProcesses();
// The same processes one by one, until `visit` returns true; false when they cannot be read.
bool visitSystemProcesses(const std::function<bool(const ListedProcess&)>& visit);

// What the program reads about processes it did not start. Behind an interface so that
// tests can describe processes that do not exist.
class ProcessTable
{
public:
    virtual ~ProcessTable() = default;

    // The process with this pid, or none when there is none.
    virtual std::optional<ProcessStatus> status(qint64 pid) const = 0;
    // The name the kernel keeps for the process (at most 15 characters), or none.
    virtual std::optional<QString> commandName(qint64 pid) const = 0;
    // The process's arguments joined by single spaces (the kernel separates them with NULs;
    // other control characters become spaces too), read up to about 4 KiB: enough to show, never
    // a huge class path. None when it cannot be read or is empty (a kernel thread, a zombie).
    virtual std::optional<QString> commandLine(qint64 pid) const = 0;
    // The folder the process works in, as the kernel names it (canonical); none when we may not
    // read it (another user's process, unless we are root) or the process has gone.
    virtual std::optional<QString> workingFolder(qint64 pid) const = 0;
    // The user the process runs as (the owner of its /proc entry); none when it has gone.
    virtual std::optional<ProcessOwner> owner(qint64 pid) const = 0;
    // Why we may not send the process a signal, in plain words; none when we may or it is gone.
    virtual std::optional<QString> signalRefusal(qint64 pid) const = 0;
    // Blocks until the process (pid, startTime) has ended or timeout has passed; true when it
    // has ended.
    virtual bool waitUntilEnded(qint64 pid, quint64 startTime, std::chrono::milliseconds timeout) const = 0;
    // Every process there is now, zombies included, in no particular order.
    virtual QList<ListedProcess> processes() const = 0;
    // The start time a process started now is given (the clock of ProcessStatus::startTime):
    // a live process whose start time is below it was already running at this call. The base
    // table cannot tell and answers the largest value.
    virtual quint64 startTimeNow() const;
    // One variable of the environment the process was started with; none when it is unset or
    // the environment cannot be read (another user's process, a zombie).
    virtual std::optional<QByteArray> environmentValue(qint64 pid, const QByteArray& name) const = 0;
    // Sends the signal to the live process (pid, startTime) and to no other: false, sending
    // nothing, when pid names no process or one that started at another time.
    virtual bool sendSignal(qint64 pid, quint64 startTime, int signal) const = 0;

    // The listening TCP sockets of this machine's network with their owners (see
    // listeningTcpSockets); none when they cannot be read. The base table reads none.
    virtual std::optional<QList<ListeningSocket>> listeningSockets() const;
    // Whether the process holds a socket listening on port open. The base table cannot tell.
    virtual SocketHolding holdsListeningSocket(qint64 pid, qint64 port) const;
    // Sends the signal to the live process (pid, startTime) only while it holds a socket
    // listening on port: the process is pinned first (Linux: a pidfd), so the pid cannot pass
    // to another process between the check and the signal. A process whose open files cannot
    // be read is signalled on its start time alone; the kernel refuses what we may not do.
    // The base table pins nothing (unpinned).
    virtual ListenerSignal signalListener(qint64 pid, quint64 startTime, qint64 port, int signal) const;
    // The process that holds the socket inode open, looked for among the children of
    // nearParent (and nearParent itself) first, then among every process; none when no
    // process we may read holds it. The base table finds none.
    virtual std::optional<qint64> socketHolder(quint64 inode, qint64 nearParent) const;
    // Every process that holds one of the socket inodes open, in pid order, among those whose
    // open files we may read; none when the processes cannot be listed. The base table cannot
    // tell (none).
    virtual std::optional<QList<qint64>> socketHolders(const QSet<quint64>& inodes) const;
    // The names of the process that the kernel's 15-character one may cut short: the base
    // names of its executable and of its first argument, each once; empty where neither can
    // be read. Not every table knows them.
    virtual QStringList fullNames(qint64 pid) const;

    // Whether pid still names the live process that started at startTime (0: any process).
    bool isLive(qint64 pid, quint64 startTime) const;
};

// The real table (Linux: /proc). It keeps no state: a program makes one in its main and
// hands it down.
std::unique_ptr<ProcessTable> newSystemProcessTable();
