// SPDX-License-Identifier: MIT
#include "monitor/DockerScanner.h"

#include "monitor/Termination.h"
#include "platform/ChildProcess.h"
#include "platform/TextRules.h"

namespace {

// Splits a table row into its columns. docker writes tab-separated rows for some formats
// and space-padded ones for "table" formats; ids and names never hold spaces, and the ports
// column separates its mappings with a single ", ", so two spaces always mean a new column.
QList<QStringView> splitColumns(QStringView row)
{
    if (row.contains(u'\t'))
        return row.split(u'\t');

    QList<QStringView> columns;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype size = row.size();
    while (i < size) {
        if (row[i] == u' ' && i + 1 < size && row[i + 1] == u' ') {
            columns.append(row.sliced(start, i - start));
            while (i < size && row[i] == u' ')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    columns.append(row.sliced(start));
    return columns;
}

} // namespace

DockerScan scanDockerContainers(ProcessRunner& runner, std::chrono::milliseconds deadline,
                                const QString& pathPrefix)
{
    const std::optional<QString> docker = runner.findExecutable(QStringLiteral("docker"), pathPrefix);
    if (!docker)
        return {};
    ProcessSpec plan;
    plan.executable = *docker;
    plan.name = QStringLiteral("docker ps");
    plan.arguments = {QStringLiteral("ps"), QStringLiteral("--format"), QString(dockerPsFormat)};
    plan.pathPrefix = pathPrefix;
    plan.captureOutput = true;
    plan.captureError = true; // docker's complaints (no engine) are not ours to show
    plan.deadline = deadline;
    const ProcessResult run = runner.run(plan);
    if (!run.launched)
        return {};
    if (!run.completed())
        return {{}, run.error};
    return {parseDockerOutput(text::decodeUtf8(run.output)), std::nullopt};
}

QList<ProcessInfo> parseDockerOutput(QStringView text)
{
    const QList<QStringView> lines = text::splitLines(text);
    QList<ProcessInfo> records;
    // The first line is docker's header row, whatever it holds.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView row = lines[i];
        if (row.isEmpty())
            continue;
        const QList<QStringView> columns = splitColumns(row);
        if (columns.size() < 3)
            continue;
        const QString name = columns[1].toString();
        const QString command = QStringLiteral("Docker: ") + columns[0].toString();
        for (const QStringView mapping : columns[2].split(QStringLiteral(", "))) {
            const std::optional<qint64> port = parseDockerPort(mapping);
            if (!port)
                continue;
            records.append(containerEntry(name, *port, command));
        }
    }
    return records;
}

ProcessInfo containerEntry(const QString& name, qint64 port, const QString& command)
{
    static const QString tcp = QStringLiteral("TCP");
    ProcessInfo record;
    record.pid = 0;
    record.name = name;
    record.port = port;
    record.protocolType = tcp;
    record.command = command;
    record.isDocker = true;
    return record;
}

std::optional<qint64> parseDockerPort(QStringView mapping)
{
    const qsizetype firstColon = mapping.indexOf(u':');
    if (firstColon >= 0) {
        // The text between the first and the second colon, up to "->": the host port.
        QStringView hostSide = mapping.sliced(firstColon + 1);
        const qsizetype secondColon = hostSide.indexOf(u':');
        if (secondColon >= 0)
            hostSide = hostSide.first(secondColon);
        const qsizetype arrow = hostSide.indexOf(u"->");
        if (arrow >= 0)
            hostSide = hostSide.first(arrow);
        return text::parseInteger(hostSide);
    }
    // An exposed but unpublished port, such as 8080/tcp.
    const qsizetype slash = mapping.indexOf(u'/');
    if (slash >= 0)
        return text::parseInteger(mapping.first(slash));
    return std::nullopt;
}

StepResult stopDockerContainer(ProcessRunner& runner, const ProcessInfo& entry,
                               std::chrono::milliseconds deadline, const QString& pathPrefix)
{
    const std::optional<QString> docker = runner.findExecutable(QStringLiteral("docker"), pathPrefix);
    if (!docker)
        return StepResult::failure(missingToolMessage(QStringLiteral("docker"), QStringLiteral("docker.io")));
    ProcessSpec plan;
    plan.executable = *docker;
    plan.name = QStringLiteral("docker stop");
    plan.arguments = {QStringLiteral("stop"), entry.name};
    plan.pathPrefix = pathPrefix;
    plan.deadline = deadline;
    const ProcessResult run = runner.run(plan);
    if (!run.completed())
        return StepResult::failure(run.error);
    if (run.exitStatus != 0)
        return StepResult::failure(QStringLiteral("Failed to stop Docker container: ") + entry.name);
    return StepResult::success();
}
