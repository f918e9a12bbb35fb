// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class Configuration;
class Logger;
class ProcessRunner;
class ServerProcesses;
struct ProcessSpec;

// Lower-cased command names containing one of these count as a development server.
inline constexpr std::array<std::string_view, 8> devServerNameFragments{"node", "npm",  "yarn", "pnpm",
                                                                        "bun",  "next", "vite", "webpack"};

// One listening socket of a development server, as port detection sees it.
struct DetectedListener
{
    qint64 pid = 0;
    qint64 port = 0;
    friend bool operator==(const DetectedListener&, const DetectedListener&) = default;
};

// The full listening-socket listing that detection runs (no port filter); none, with *error
// set, when lsof is not installed.
std::optional<ProcessSpec> portDetectionSpec(const ProcessRunner& runner, QString* error);

// Reads that listing: the lines parseLsofLine reads whose command name matches a fragment,
// with pid 0 where the pid is not a number. Order and duplicates are kept.
QList<DetectedListener> parseDetectedListeners(const QByteArray& output);

// What one detection found, or why it could not look.
struct PortScan
{
    std::optional<QString> error;      // the listing did not complete
    QList<DetectedListener> listeners; // in listing order
};

// The blocking half of detection, for a worker: runs the listing (plan, or planError when
// there is none) and keeps the listeners that can be the project's. Without `server` (this
// run never tried to launch the project) every listener named like a dev server counts;
// with one, only that record's live processes count, and when none lives nothing is listed
// at all.
PortScan scanProjectPorts(ProcessRunner& runner, const std::optional<ProcessSpec>& plan,
                          const QString& planError, ServerProcesses* server);

// Looks, once, for the port of the project with `id`: the listing runs on a worker and its
// result is applied on the main thread: found ports are added to the monitored ranges when
// no range covers them, and the project, wherever the list has moved it meanwhile, is marked
// running on each in turn; a failed listing logs the warning "Failed to detect project
// port: …". Then `finished` runs (not when the configuration is gone by then). Call on the
// main thread; returns at once.
void detectProjectPort(Configuration& configuration, ProcessRunner& runner, Logger& logger, const QUuid& id,
                       std::shared_ptr<ServerProcesses> server = nullptr,
                       std::function<void()> finished = {});
