// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/Termination.h"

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
class ProcessTable;
class QTimer;
class RunningChild;
class ServerProcesses;
struct ProcessSpec;

// How a project's development server is started: `/usr/bin/env` with the package manager's
// words, in the project folder, as the leader of a new process group, output inherited.
// `marker` ("NAME=value"), when given, is added to its environment.
ProcessSpec projectLaunchSpec(const ProjectConfig& project, const QString& marker = {});

// Starts, stops and frees the port of configured projects' development servers. Lives on
// the main thread; every entry point and every later status change names the project by its
// id, so a project the list has moved meanwhile is still the one changed.
//
// Once this run has tried to launch a project's server (whether the launch worked or not),
// the project is known by the processes of its launches alone (ServerProcesses): port
// detection counts only their listeners, and "Stop Server" ends only them, every one, also
// those that left the server's process group. Their record is kept up to date while they run.
class ProjectLauncher final : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        KillTiming stop{}; // TERM to everything the server started, the grace period, then KILL
        std::chrono::milliseconds detectionDelay{3000}; // a successful start, then port detection
        std::chrono::milliseconds recordPeriod{1000};   // how often the servers' processes are looked up
    };

    // `table` finds the processes of the servers started here.
    ProjectLauncher(Configuration& configuration, ProcessMonitor& monitor, ProcessRunner& runner,
                    ProcessTable& table, Logger& logger, QObject* parent = nullptr);
    ~ProjectLauncher() override;

    void setTiming(Timing timing);
    Timing timing() const { return m_timing; }

    // Every project command names its project by id: positions move when the list changes.
    // An id no configured project has does nothing.

    // Starts the project's server unless this run already runs it; its port is looked for
    // once it has launched.
    void startProject(const QUuid& id);
    // Ends everything this run's launches of the project started (TERM, a grace period, KILL);
    // for a project this run never launched, frees the project's port instead.
    void stopProject(const QUuid& id);
    // Frees the project's port without touching its state (the menu's "Kill Port").
    void killProjectPort(const QUuid& id);
    // Hands every monitored listener on the port to the monitor's termination.
    void killProcessesOnPort(qint64 port);

    // Port detection for the project, after the configured delay, counting only the
    // processes of this run's launches when there were any.
    void scheduleDetection(const QUuid& id);

    // The servers started in this run and not yet seen to end, keyed by project id text.
    const QHash<QString, std::shared_ptr<RunningChild>>& runningProjects() const { return m_runningProjects; }
    // The processes of this run's launches of the project; null when this run never tried
    // to launch it.
    std::shared_ptr<ServerProcesses> serverProcesses(const QUuid& id) const;

Q_SIGNALS:
    // After every change of runningProjects.
    void runningProjectsChanged();
    // A port detection for the project has run to its end (whatever it found).
    void portDetectionFinished(const QUuid& id);
    // A stop of a project this run launched has ended what it could and updated the project.
    void stopFinished(const QUuid& id);

private:
    void refreshRecords();
    void recordsRefreshed(const QStringList& endedKeys);
    void serverLaunched(const QUuid& id, const std::shared_ptr<RunningChild>& child);
    void serverFailedToLaunch(const QUuid& id, const QString& name, const QString& description);
    void serverEnded(const QUuid& id, const std::shared_ptr<RunningChild>& child);
    void markStopped(const QUuid& id);

    Configuration& m_configuration;
    ProcessMonitor& m_monitor;
    ProcessRunner& m_runner;
    ProcessTable& m_table;
    Logger& m_logger;
    Timing m_timing;
    QHash<QString, std::shared_ptr<RunningChild>> m_runningProjects;
    // Launches handed to a waiter thread whose child is not recorded yet.
    QSet<QString> m_startingProjects;
    // Every project this run tried to launch, by id text, with what its launches started.
    QHash<QString, std::shared_ptr<ServerProcesses>> m_servers;
    QTimer* m_recordTimer = nullptr;
    bool m_refreshingRecords = false;
    // Cleared on destruction so a waiter that has not launched yet launches nothing.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
