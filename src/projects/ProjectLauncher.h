// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class Configuration;
class Logger;
class ProcessMonitor;
class ProcessRunner;
class RunningChild;
struct ProcessSpec;

// How a project's development server is started: `/usr/bin/env` with the package manager's
// words, in the project folder, as the leader of a new process group, output inherited.
ProcessSpec projectLaunchSpec(const ProjectConfig& project);

// Starts, stops and frees the port of configured projects' development servers. Lives on
// the main thread; every entry point takes the project's position in the configuration's
// current list, and every later status change finds the project again by its id.
class ProjectLauncher final : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds stopGrace{2000};      // SIGTERM to the group, then SIGKILL
        std::chrono::milliseconds detectionDelay{3000}; // an add, then port detection
    };

    ProjectLauncher(Configuration& configuration, ProcessMonitor& monitor, ProcessRunner& runner,
                    Logger& logger, QObject* parent = nullptr);
    ~ProjectLauncher() override;

    void setTiming(Timing timing) { m_timing = timing; }
    Timing timing() const { return m_timing; }

    // Starts the project's server unless this run already runs it.
    void startProjectAtIndex(qsizetype index);
    // Stops the server this run started (its whole process group), or frees the project's port.
    void stopProjectAtIndex(qsizetype index);
    // Frees the project's port without touching its state (the menu's "Kill Port").
    void killProjectPort(qsizetype index);
    // Hands every monitored listener on the port to the monitor's termination.
    void killProcessesOnPort(qint64 port);

    // Port detection for a project just added at `index`, after the configured delay.
    void scheduleDetection(qsizetype index, const QUuid& id);

    // The servers started in this run and not yet seen to end, keyed by project id text.
    const QHash<QString, std::shared_ptr<RunningChild>>& runningProjects() const { return m_runningProjects; }
    // The process group of the server this run runs for the project, if any.
    std::optional<qint64> serverProcessGroup(const QUuid& id) const;

Q_SIGNALS:
    // After every change of runningProjects.
    void runningProjectsChanged();

private:
    void serverLaunched(const QUuid& id, const std::shared_ptr<RunningChild>& child);
    void serverFailedToLaunch(const QUuid& id, const QString& name, const QString& description);
    void serverEnded(const QUuid& id, const std::shared_ptr<RunningChild>& child);
    void markStopped(const QUuid& id);

    Configuration& m_configuration;
    ProcessMonitor& m_monitor;
    ProcessRunner& m_runner;
    Logger& m_logger;
    Timing m_timing;
    QHash<QString, std::shared_ptr<RunningChild>> m_runningProjects;
    // Launches handed to a waiter thread whose child is not recorded yet.
    QSet<QString> m_startingProjects;
    // Cleared on destruction so a waiter that has not launched yet launches nothing.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
