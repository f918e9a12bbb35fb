// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ScanResult.h"
#include "platform/ProcessTable.h"

#include <QLatin1StringView>
#include <QStringView>

#include <chrono>
#include <optional>

class ProcessRunner;
struct ProcessSpec;

// Put before our own PATH for every lsof run, so lsof is found on any usual layout.
inline constexpr QLatin1StringView lsofPathPrefix{
    "/usr/sbin:/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin:"};

// The widest range whose listeners are listed port by port, in ascending port order.
inline constexpr qint64 maxPerPortRangeSize = 100;

// The most -i selections one lsof run takes; past it one run lists every listener.
inline constexpr qsizetype maxLsofSelections = 100;

// The most processes one lsof run is pointed at; past it lsof reads every process.
inline constexpr qsizetype maxLsofProcesses = 200;

// The one lsof command line of the program: `lsof -i [SEL...] -P -n -sTCP:LISTEN` (every TCP
// listener when there are no selections such as ":3000" or ":3000-3100"), run from where
// lsof is found on the prefixed PATH, with that PATH. Given pids, lsof reads only the open
// files of those processes: `lsof -O -a -p PID,... -i ...`. None, with *error set, when lsof
// is not installed, or is there but may not be run ("lsof cannot be run: Permission denied").
std::optional<ProcessSpec> lsofCommand(const ProcessRunner& runner, const QStringList& selections,
                                       std::chrono::milliseconds deadline, QString* error,
                                       const QString& pathPrefix = QString(lsofPathPrefix),
                                       const QList<qint64>& pids = {});

// Lists the TCP listeners on the given ranges with one lsof run. When every range is at most
// maxPerPortRangeSize wide, the records come port by port: ranges in order, ports ascending,
// lsof's order within a port (a port in two ranges is listed twice); otherwise in lsof's
// order. Fails when lsof is missing, cannot start, does not finish in time, or exits non-zero
// with a complaint of its own (see lsofComplaint). Given the pids of the processes that hold
// the listening sockets, only their open files are read (see lsofCommand).
ScanResult scanListeningPorts(ProcessRunner& runner, const QList<PortRange>& ranges,
                              std::chrono::milliseconds deadline,
                              const QString& pathPrefix = QString(lsofPathPrefix),
                              const QList<qint64>& pids = {});

// One lsof run over every TCP listener.
ScanResult scanAllListeningPorts(ProcessRunner& runner, std::chrono::milliseconds deadline,
                                 const QString& pathPrefix = QString(lsofPathPrefix));

// Puts records in the order of the ports of the ranges (see scanListeningPorts).
QList<ProcessInfo> inPortOrder(const QList<ProcessInfo>& records, const QList<PortRange>& ranges);

// Turns lsof's listing into records, one per line that parseLsofLine reads and that has a pid;
// every other line (the header among them) is skipped.
QList<ProcessInfo> parseLsofOutput(QStringView text);

// What lsof's standard error says went wrong, leaving out its warnings about file systems it
// could not look into; none when it complains of nothing.
std::optional<QString> lsofComplaint(QStringView errorOutput);

// The records that still describe their process, as read after lsof ran. One whose process had
// started before lsof did (lsofStarted: ProcessTable::startTimeNow from before it ran) was
// alive all the while, so its pid named it when lsof read it. One that started later may have
// got the pid of a listener that ended while lsof ran: it is kept only while it holds a socket
// listening on the record's port itself. One whose process could not be read (start time 0)
// has ended since lsof saw it, and is left out too.
QList<ProcessInfo> withoutReplacedProcesses(const QList<ProcessInfo>& records, quint64 lsofStarted,
                                            const ProcessTable& table);

// Why lsof's listing cannot be believed: it yields no record while the kernel shows sockets on
// the watched ports that were open before and after it ran and whose processes this account
// can see. None when it can be.
std::optional<QString> unseenListeners(const QList<ProcessInfo>& records,
                                       const QList<ListeningSocket>& socketsBefore,
                                       const QList<ListeningSocket>& socketsAfter);
