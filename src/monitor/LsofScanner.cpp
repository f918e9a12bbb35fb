// SPDX-License-Identifier: MIT
#include "monitor/LsofScanner.h"

#include "platform/ChildProcess.h"
#include "platform/TextRules.h"

#include <QChar>

#include <array>

namespace {

// The same separators as text::splitFields, with a fast path for ASCII: the listing can be
// long and this runs for every character of it.
bool isFieldSeparator(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || c == u'\t';
    return QChar(c).category() == QChar::Separator_Space;
}

ProcessSpec lsofSpec(QStringList arguments)
{
    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/env");
    plan.arguments = std::move(arguments);
    plan.pathPrefix = QString(lsofPathPrefix);
    plan.captureOutput = true;
    // Captured only to keep lsof's warnings away from the parser and the terminal.
    plan.captureError = true;
    return plan;
}

QStringList lsofArguments(const QString& portArgument)
{
    QStringList arguments{QStringLiteral("lsof"), QStringLiteral("-i")};
    if (!portArgument.isEmpty())
        arguments << portArgument;
    arguments << QStringLiteral("-P") << QStringLiteral("-n") << QStringLiteral("-sTCP:LISTEN");
    return arguments;
}

} // namespace

ScanResult scanListeningPorts(ProcessRunner& runner, const QList<PortRange>& ranges)
{
    if (ranges.isEmpty())
        return {};

    QStringList portArguments;
    for (const PortRange& range : ranges) {
        if (range.lowerBound == range.upperBound) {
            portArguments << u':' + QString::number(range.lowerBound);
            continue;
        }
        if (range.lowerBound > range.upperBound)
            continue; // an inverted range names no port
        // Unsigned, so that bounds far apart cannot overflow.
        const quint64 span = quint64(range.upperBound) - quint64(range.lowerBound);
        if (span >= quint64(maxPerPortRangeSize))
            return scanAllListeningPorts(runner);
        for (qint64 port = range.lowerBound; port <= range.upperBound; ++port)
            portArguments << u':' + QString::number(port);
    }

    ScanResult result;
    for (const QString& portArgument : std::as_const(portArguments)) {
        const ProcessResult run = runner.run(lsofSpec(lsofArguments(portArgument)));
        if (!run.launched)
            continue; // one port that cannot be scanned does not spoil the others
        result.processes += parseLsofOutput(text::decodeUtf8(run.output));
    }
    return result;
}

ScanResult scanAllListeningPorts(ProcessRunner& runner)
{
    const ProcessResult run = runner.run(lsofSpec(lsofArguments({})));
    if (!run.launched)
        return {{}, run.error};
    return {parseLsofOutput(text::decodeUtf8(run.output)), std::nullopt};
}

QList<ProcessInfo> parseLsofOutput(QStringView text)
{
    static const QString tcp = QStringLiteral("TCP");
    constexpr int socketNameField = 9;

    const QList<QStringView> lines = text::splitLines(text);
    QList<ProcessInfo> records;
    records.reserve(lines.size());
    // Consecutive lines mostly repeat the name and protocol: share one copy of each.
    QString lastName;
    QString lastProtocol = tcp;

    for (const QStringView line : lines) {
        std::array<QStringView, socketNameField> fields;
        int count = 0;
        const qsizetype size = line.size();
        const char16_t* chars = line.utf16();
        qsizetype i = 0;
        while (count < socketNameField) {
            while (i < size && isFieldSeparator(chars[i]))
                ++i;
            if (i == size)
                break;
            const qsizetype start = i;
            while (i < size && !isFieldSeparator(chars[i]))
                ++i;
            fields[count++] = line.sliced(start, i - start);
        }
        if (count < socketNameField)
            continue;

        const std::optional<qint64> pid = text::parseInteger(fields[1]);
        if (!pid)
            continue; // also drops the header line
        const QStringView socketName = fields[8];
        const qsizetype colon = socketName.lastIndexOf(u':');
        if (colon < 0)
            continue;
        const std::optional<qint64> port = text::parseInteger(socketName.sliced(colon + 1));
        if (!port)
            continue;

        if (fields[0] != lastName)
            lastName = fields[0].toString();
        if (fields[7] != lastProtocol)
            lastProtocol = fields[7].toString();

        ProcessInfo record;
        record.pid = *pid;
        record.name = lastName;
        record.port = *port;
        record.protocolType = lastProtocol;
        record.command = line.toString();
        records.append(std::move(record));
    }
    return records;
}
