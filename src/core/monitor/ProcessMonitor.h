// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"
#include "monitor/Termination.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class Configuration;
class ContainerSource;
struct DockerEndpoint;
class Logger;
class ProcessRunner;
class ProcessTable;

// Told about finished refreshes and failures; always called on the main thread.
// The monitor's one channel to its user.
class ProcessMonitorDelegate
{
public:
    virtual ~ProcessMonitorDelegate() = default;
    virtual void didUpdateProcesses() = 0;
    virtual void didEncounterError(const QString& description) = 0;
    // One termination has finished (ok or not), after any didEncounterError it caused. A
    // success may come with a note: "no longer listening", "port 3000 is listening again
    // (PID 815)". For a user that waits on its own terminations; the tray needs nothing more
    // than the other two.
    virtual void didFinishTermination(const ProcessInfo& entry, bool ok, const QString& error,
                                      const QString& note)
    {
        Q_UNUSED(entry);
        Q_UNUSED(ok);
        Q_UNUSED(error);
        Q_UNUSED(note);
    }
};

// Owns the list of monitored processes. Scans and kills run on workers; results are
// published on the main thread. One cycle runs at a time. Virtual so that the status bar
// can be tested with a fake.
class ProcessMonitor : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        KillTiming kill{};                                  // ending a listener
        std::chrono::milliseconds refreshAfterKill{1000};   // success to the next refresh
        std::chrono::milliseconds lsofDeadline{20'000};     // one lsof run
        std::chrono::milliseconds dockerPsDeadline{10'000}; // one docker ps run
        std::chrono::milliseconds dockerStopDeadline{30'000};
        // A cycle in which no listening socket changed reuses the last lsof result, up to this age.
        std::chrono::milliseconds lsofReuseLimit{60'000};
    };

    // Where the tools are looked for, ahead of our own PATH.
    struct ToolPaths
    {
        QString lsof;
        QString docker;
    };
    static ToolPaths defaultToolPaths();

    ProcessMonitor(Configuration& configuration, ProcessRunner& runner, ProcessTable& table, Logger& logger,
                   QObject* parent = nullptr);
    ~ProcessMonitor() override;

    // The delegate is held weakly: it must be a QObject as well.
    void setDelegate(ProcessMonitorDelegate* delegate);
    ProcessMonitorDelegate* delegate() const;

    // The last published list (main thread).
    virtual QList<ProcessInfo> currentProcesses() const;

    // Asks for a cycle: one starts now, or, while one runs, exactly one more starts after it
    // however often this is called meanwhile. Returns at once.
    virtual void refresh();
    // For the refresh timer: starts a cycle unless one is running.
    virtual void refreshIfIdle();
    bool cycleRunning() const { return m_cycleRunning; }

    virtual void terminateProcess(const ProcessInfo& entry);
    virtual void terminateAllProcesses();

    void setTiming(Timing timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }
    void setToolPaths(ToolPaths paths) { m_toolPaths = std::move(paths); }
    // Where containers are asked for (the docker client's own rules unless set), and whether
    // an engine's event stream is followed between cycles (a one-off command asks once).
    // Both take effect at the first scan.
    void setDockerEndpoint(std::function<DockerEndpoint()> find) { m_findDockerEndpoint = std::move(find); }
    void setFollowEngineEvents(bool follow) { m_followEngineEvents = follow; }

protected:
    void publish(const QList<ProcessInfo>& processes);
    void report(const QString& description);

private:
    struct CycleResult;
    struct Snapshot;
    void startCycle();
    std::shared_ptr<ContainerSource> containerSource();
    void finishCycle(const CycleResult& result);

    Configuration& m_configuration;
    ProcessRunner& m_runner;
    ProcessTable& m_table;
    Logger& m_logger;
    QPointer<QObject> m_delegateObject;
    ProcessMonitorDelegate* m_delegate = nullptr;
    QList<ProcessInfo> m_currentProcesses;
    Timing m_timing;
    ToolPaths m_toolPaths = defaultToolPaths();
    bool m_cycleRunning = false;
    QElapsedTimer m_cycleClock;
    bool m_followUp = false;
    // The docker failure last logged, so a lasting one is logged once, not every cycle.
    QString m_loggedDockerFailure;
    // What the last lsof run found, and the sockets that were listening then.
    std::shared_ptr<const Snapshot> m_snapshot;
    std::function<DockerEndpoint()> m_findDockerEndpoint;
    bool m_followEngineEvents = true;
    std::shared_ptr<ContainerSource> m_containers; // shared with the workers that scan or stop
};
