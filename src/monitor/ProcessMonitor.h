// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class Configuration;
class ProcessRunner;

// Told about finished refreshes and failures; always called on the main thread.
class ProcessMonitorDelegate
{
public:
    virtual ~ProcessMonitorDelegate() = default;
    virtual void didUpdateProcesses() = 0;
    virtual void didEncounterError(const QString& description) = 0;
};

// Owns the list of monitored processes. Scans and kills run on workers; results are
// published on the main thread. Virtual so that the status bar can be tested with a fake.
class ProcessMonitor : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds killGrace{2000};        // TERM to the ps check
        std::chrono::milliseconds refreshAfterKill{1000}; // success to the next refresh
    };

    ProcessMonitor(Configuration& configuration, ProcessRunner& runner, QObject* parent = nullptr);
    ~ProcessMonitor() override;

    // The delegate is held weakly: it must be a QObject as well.
    void setDelegate(ProcessMonitorDelegate* delegate);
    ProcessMonitorDelegate* delegate() const;

    // The last published list (main thread).
    virtual QList<ProcessInfo> currentProcesses() const;

    // Starts one cycle on a worker and returns at once; cycles may overlap.
    virtual void refresh();
    virtual void terminateProcess(const ProcessInfo& entry);
    virtual void terminateAllProcesses();

    void setTiming(Timing timing) { m_timing = timing; }

Q_SIGNALS:
    // Emitted after the delegate call, for observers other than the delegate (tests, CLI).
    void processesUpdated();
    void errorEncountered(const QString& description);
    // Emitted on the main thread when one termination has finished (ok or not).
    void terminationFinished(const ProcessInfo& entry, bool ok, const QString& error);

protected:
    void publish(const QList<ProcessInfo>& processes);
    void report(const QString& description);

private:
    Configuration& m_configuration;
    ProcessRunner& m_runner;
    QPointer<QObject> m_delegateObject;
    ProcessMonitorDelegate* m_delegate = nullptr;
    QList<ProcessInfo> m_currentProcesses;
    Timing m_timing;
};
