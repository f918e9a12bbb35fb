// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

class Configuration;
class ProcessRunner;
class ProjectLauncher;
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

// Reads that listing: lines of at least nine fields whose command name matches a fragment
// and whose socket name ends in ":" and an integer. Order and duplicates are kept.
QList<DetectedListener> parseDetectedListeners(const QByteArray& output);

// Keeps the listeners whose process belongs to the given process group.
QList<DetectedListener> listenersInProcessGroup(const QList<DetectedListener>& listeners,
                                                qint64 processGroup);

// Looks, once and on the main thread, for the port the server of the project with `id` has
// opened (`index` is where that project was when detection was scheduled). Found ports are
// added to the monitored ranges when no range covers them, and the project is marked running
// on the port. When `launcher` runs that project's server, only listeners of the server's
// own process group count. Waits for the listing on the calling thread.
void detectProjectPortAtIndex(Configuration& configuration, ProcessRunner& runner, qsizetype index,
                              const QUuid& id, const ProjectLauncher* launcher = nullptr);

// Runs detectProjectPortAtIndex on the main thread once `delay` has passed. Dropped when the
// configuration is gone; the launcher is held weakly and may be null.
void scheduleProjectPortDetection(Configuration& configuration, ProcessRunner& runner, qsizetype index,
                                  const QUuid& id, ProjectLauncher* launcher,
                                  std::chrono::milliseconds delay = std::chrono::milliseconds(3000));
