// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ScanResult.h"

#include <QLatin1StringView>
#include <QStringView>

#include <chrono>
#include <optional>

class ProcessRunner;

// Put before our own PATH for every docker run (a different order from the lsof runs).
inline constexpr QLatin1StringView dockerPathPrefix{"/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:"};

// The --format text of docker ps. Each \t is backslash and t, which docker expands itself.
inline constexpr QLatin1StringView dockerPsFormat{"table {{.ID}}\\t{{.Names}}\\t{{.Ports}}"};

// What one docker ps run found.
struct DockerScan
{
    QList<ProcessInfo> containers;
    // Set when docker ps ran but did not finish (its deadline, too much output): worth a
    // warning. docker missing, or no engine running, is no failure: it finds nothing.
    std::optional<QString> failure;
};

// One record per published port of every running container. docker is looked up on the
// prefixed PATH; the prefix is a parameter for tests only.
DockerScan scanDockerContainers(ProcessRunner& runner, std::chrono::milliseconds deadline,
                                const QString& pathPrefix = dockerPathPrefix);

// Turns docker ps's table into records. Rows are split at tabs when they hold any, otherwise
// at runs of two or more spaces (docker pads its table columns with spaces).
QList<ProcessInfo> parseDockerOutput(QStringView text);

// The host-side port of one mapping such as 0.0.0.0:3000->3000/tcp or 8080/tcp.
std::optional<qint64> parseDockerPort(QStringView mapping);

// The entry of one published port of a container, whichever way the container was listed.
ProcessInfo containerEntry(const QString& name, qint64 port, const QString& command);

// Runs docker stop with the entry's container name and waits for it, at most until deadline.
StepResult stopDockerContainer(ProcessRunner& runner, const ProcessInfo& entry,
                               std::chrono::milliseconds deadline,
                               const QString& pathPrefix = dockerPathPrefix);
