// SPDX-License-Identifier: MIT
#include "monitor/LsofScanner.h"

#include "monitor/LsofLine.h"
#include "monitor/Termination.h"
#include "platform/ChildProcess.h"
#include "platform/TextRules.h"

#include <QFile>
#include <QHash>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether every range is narrow enough to be listed port by port.
bool listedPortByPort(const QList<PortRange>& ranges)
{
    for (const PortRange& range : ranges) {
        // Unsigned, so that bounds far apart cannot overflow.
        if (range.lowerBound < range.upperBound &&
            quint64(range.upperBound) - quint64(range.lowerBound) >= quint64(maxPerPortRangeSize))
            return false;
    }
    return true;
}

ScanResult runLsof(ProcessRunner& runner, const QStringList& selections, std::chrono::milliseconds deadline,
                   const QString& pathPrefix, const QList<qint64>& pids = {})
{
    QString error;
    const std::optional<ProcessSpec> plan =
        lsofCommand(runner, selections, deadline, &error, pathPrefix, pids);
    if (!plan)
        return {{}, error};
    const ProcessResult run = runner.run(*plan);
    if (!run.completed())
        return {{}, run.error};
    // lsof exits 1 when it finds nothing, silently; with a complaint of its own it did not do
    // its work, and its output cannot be taken for "nothing listens".
    if (run.exitStatus != 0) {
        if (const std::optional<QString> complaint = lsofComplaint(text::decodeUtf8(run.errorOutput))) {
            return {{},
                    QStringLiteral("lsof failed (exit status %1): %2").arg(run.exitStatus).arg(*complaint)};
        }
    }
    return {parseLsofOutput(text::decodeUtf8(run.output)), std::nullopt};
}

// Whether a regular file called lsof lies on the search path that we may not run.
bool lsofThatCannotRun(const QString& pathPrefix)
{
    const QString path = pathPrefix + qEnvironmentVariable("PATH");
    for (const QString& folder : path.split(u':', Qt::SkipEmptyParts)) {
        const QByteArray file = QFile::encodeName(folder + QStringLiteral("/lsof"));
        struct stat info = {};
        if (::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(file.constData(), X_OK) != 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<ProcessSpec> lsofCommand(const ProcessRunner& runner, const QStringList& selections,
                                       std::chrono::milliseconds deadline, QString* error,
                                       const QString& pathPrefix, const QList<qint64>& pids)
{
    const std::optional<QString> lsof = runner.findExecutable(QStringLiteral("lsof"), pathPrefix);
    if (!lsof) {
        if (error) {
            *error = lsofThatCannotRun(pathPrefix)
                         ? QStringLiteral("lsof cannot be run: Permission denied")
                         : missingToolMessage(QStringLiteral("lsof"), QStringLiteral("lsof"));
        }
        return std::nullopt;
    }
    ProcessSpec plan;
    plan.executable = *lsof;
    plan.name = QStringLiteral("lsof");
    plan.arguments.clear();
    if (!pids.isEmpty() && pids.size() <= maxLsofProcesses) {
        // Reading a few processes instead of every open file of the machine is what makes the
        // run cheap. -a: those processes' sockets on the selected ports, not both sets. -O: with
        // -p lsof would otherwise fork a helper that closes every descriptor up to the limit;
        // the whole-machine run does its reads in the same way, without a helper.
        QStringList listed;
        for (const qint64 pid : pids)
            listed << QString::number(pid);
        plan.arguments << QStringLiteral("-O") << QStringLiteral("-a") << QStringLiteral("-p")
                       << listed.join(u',');
    }
    plan.arguments << QStringLiteral("-i");
    for (qsizetype i = 0; i < selections.size(); ++i) {
        if (i > 0)
            plan.arguments << QStringLiteral("-i");
        plan.arguments << selections.at(i);
    }
    plan.arguments << QStringLiteral("-P") << QStringLiteral("-n") << QStringLiteral("-sTCP:LISTEN");
    plan.pathPrefix = pathPrefix;
    plan.captureOutput = true;
    // Captured only to keep lsof's warnings away from the parser and the terminal.
    plan.captureError = true;
    plan.deadline = deadline;
    return plan;
}

ScanResult scanListeningPorts(ProcessRunner& runner, const QList<PortRange>& ranges,
                              std::chrono::milliseconds deadline, const QString& pathPrefix,
                              const QList<qint64>& pids)
{
    if (ranges.isEmpty())
        return {};

    // lsof walks every open file whatever it is asked for, so one run costs what a run per
    // port would cost each time: every range goes into a single run.
    QStringList selections;
    for (const PortRange& range : ranges) {
        if (range.lowerBound > range.upperBound)
            continue; // an inverted range names no port
        selections << (range.lowerBound == range.upperBound ? u':' + QString::number(range.lowerBound)
                                                            : u':' + QString::number(range.lowerBound) +
                                                                  u'-' + QString::number(range.upperBound));
    }
    if (selections.isEmpty())
        return {};
    if (selections.size() > maxLsofSelections)
        selections.clear(); // one full run; the monitor's filter keeps what the ranges cover

    ScanResult result = runLsof(runner, selections, deadline, pathPrefix, pids);
    if (!result.error && listedPortByPort(ranges))
        result.processes = inPortOrder(result.processes, ranges);
    return result;
}

ScanResult scanAllListeningPorts(ProcessRunner& runner, std::chrono::milliseconds deadline,
                                 const QString& pathPrefix)
{
    return runLsof(runner, {}, deadline, pathPrefix);
}

std::optional<QString> lsofComplaint(QStringView errorOutput)
{
    for (const QStringView line : text::splitLines(errorOutput)) {
        const QStringView trimmed = line.trimmed();
        // Its warnings about file systems it could not look into (a FUSE mount of another
        // user's) come whenever they exist, and leave the sockets' lines whole.
        if (trimmed.isEmpty() || trimmed.startsWith(u"lsof: WARNING:") ||
            trimmed.startsWith(u"Output information may be incomplete"))
            continue;
        return trimmed.toString();
    }
    return std::nullopt;
}

QList<ProcessInfo> withoutReplacedProcesses(const QList<ProcessInfo>& records, quint64 lsofStarted,
                                            const ProcessTable& table)
{
    QList<ProcessInfo> kept;
    for (const ProcessInfo& record : records) {
        if (record.isDocker ||
            (record.startTime != 0 &&
             (record.startTime < lsofStarted ||
              table.holdsListeningSocket(record.pid, record.port) == SocketHolding::holds)))
            kept.append(record);
    }
    return kept;
}

std::optional<QString> unseenListeners(const QList<ProcessInfo>& records,
                                       const QList<ListeningSocket>& socketsBefore,
                                       const QList<ListeningSocket>& socketsAfter)
{
    if (!records.isEmpty())
        return std::nullopt;
    qsizetype unseen = 0;
    for (const ListeningSocket& socket : socketsBefore) {
        // Open all the while lsof ran, and one whose process this account can see.
        if (visibleToThisAccount(socket) && socketsAfter.contains(socket))
            ++unseen;
    }
    if (unseen == 0)
        return std::nullopt;
    return QStringLiteral("lsof listed no listener, but %1 listening %2 on watched ports")
        .arg(unseen)
        .arg(unseen == 1 ? QStringLiteral("socket is") : QStringLiteral("sockets are"));
}

QList<ProcessInfo> inPortOrder(const QList<ProcessInfo>& records, const QList<PortRange>& ranges)
{
    QHash<qint64, QList<qsizetype>> byPort;
    for (qsizetype i = 0; i < records.size(); ++i)
        byPort[records.at(i).port].append(i);
    QList<ProcessInfo> ordered;
    for (const PortRange& range : ranges) {
        if (range.lowerBound > range.upperBound)
            continue;
        // Only the ports that listeners use are looked at, so a wide range costs nothing.
        QList<qint64> ports;
        for (auto it = byPort.cbegin(); it != byPort.cend(); ++it) {
            if (range.contains(it.key()))
                ports.append(it.key());
        }
        std::sort(ports.begin(), ports.end());
        for (const qint64 port : std::as_const(ports)) {
            for (const qsizetype index : byPort.value(port))
                ordered.append(records.at(index));
        }
    }
    return ordered;
}

QList<ProcessInfo> parseLsofOutput(QStringView text)
{
    const QList<QStringView> lines = text::splitLines(text);
    QList<ProcessInfo> records;
    records.reserve(lines.size());
    // Consecutive lines mostly repeat the name and protocol: share one copy of each.
    QString lastName;
    QString lastProtocol = QStringLiteral("TCP");

    for (const QStringView line : lines) {
        const std::optional<LsofLine> fields = parseLsofLine(line);
        // A listener is a process: a line without a pid is none.
        if (!fields || !fields->pid)
            continue;
        if (fields->command != lastName)
            lastName = fields->command.toString();
        if (fields->node != lastProtocol)
            lastProtocol = fields->node.toString();

        ProcessInfo record;
        record.pid = *fields->pid;
        record.name = lastName;
        record.port = fields->port;
        record.protocolType = lastProtocol;
        record.command = line.toString();
        records.append(std::move(record));
    }
    return records;
}
