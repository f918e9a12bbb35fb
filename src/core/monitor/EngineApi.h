// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ScanResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

// The engine API version this code was written and tested against; a newer engine is asked
// in this version, an older one in its own.
inline constexpr QLatin1StringView kHighestEngineApi{"1.41"};

// The version to speak, from what the engine reports: the lower of its and ours. Empty when
// the engine reported nothing usable (then paths carry no version and the engine picks).
QByteArray negotiatedApiVersion(QByteArrayView engineVersion);

// The records docker ps would give for GET /containers/json's answer: one per usable port
// mapping, in the engine's container order, the mappings in the client's display order and
// read by the same rule as its table. None when the answer is not such a list.
std::optional<QList<ProcessInfo>> parseEngineContainers(const QByteArray& json);

// What one asking of the engine found.
struct EngineListing
{
    enum class Outcome {
        listed,      // containers holds the engine's running containers
        unreachable, // no engine behind the socket: nothing to show, nothing to report
        hung,        // it did not answer in time: failure says so
        engineError, // it answered, but not with a list: the docker client should be asked
    };
    Outcome outcome = Outcome::unreachable;
    QList<ProcessInfo> containers;
    QString failure;
};

// Negotiates the version, then lists the running containers.
EngineListing listEngineContainers(const QString& socketPath, std::chrono::milliseconds deadline,
                                   const std::atomic<bool>* abandon = nullptr);

// Stops the entry's container by its name, as docker stop would. Unset when the engine
// answered with an error of its own, which the docker client should then be asked about.
std::optional<StepResult> stopEngineContainer(const QString& socketPath, const ProcessInfo& entry,
                                              std::chrono::milliseconds deadline,
                                              const std::atomic<bool>* abandon = nullptr);

// "/v1.41" + path, or path alone for an empty version.
QByteArray versionedPath(const QByteArray& version, const QByteArray& path);
