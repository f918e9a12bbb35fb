// SPDX-License-Identifier: MIT
#include "monitor/ProcessMonitor.h"

#include "config/Configuration.h"
#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"
#include "monitor/ProcessFilter.h"
#include "monitor/Termination.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>

namespace {

// Main-thread work is queued on the application object, which outlives every monitor, and
// checks the monitor through a weak pointer when it runs: a worker must never hand a
// possibly destroyed object to the queue as its context.
void onMainIfAlive(const QPointer<ProcessMonitor>& monitor, std::function<void(ProcessMonitor&)> fn)
{
    dispatch::onMain(QCoreApplication::instance(), [monitor, fn = std::move(fn)] {
        if (monitor)
            fn(*monitor);
    });
}

} // namespace

ProcessMonitor::ProcessMonitor(Configuration& configuration, ProcessRunner& runner, QObject* parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_runner(runner)
{}

ProcessMonitor::~ProcessMonitor() = default;

void ProcessMonitor::setDelegate(ProcessMonitorDelegate* delegate)
{
    // Held through a weak QObject pointer so that a destroyed delegate is never called.
    QObject* object = dynamic_cast<QObject*>(delegate);
    Q_ASSERT_X(delegate == nullptr || object != nullptr, "ProcessMonitor::setDelegate",
               "the delegate must also be a QObject");
    m_delegateObject = object;
    m_delegate = object ? delegate : nullptr;
}

ProcessMonitorDelegate* ProcessMonitor::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

QList<ProcessInfo> ProcessMonitor::currentProcesses() const
{
    return m_currentProcesses;
}

void ProcessMonitor::refresh()
{
    // The worker gets values only: the runner and configuration outlive every monitor.
    const QPointer<ProcessMonitor> self(this);
    ProcessRunner* runner = &m_runner;
    Configuration* configuration = &m_configuration;
    dispatch::onWorker([self, runner, configuration] {
        if (!self)
            return;
        ScanResult listeners = scanListeningPorts(*runner, configuration->monitoredPortRanges());
        if (listeners.error) {
            onMainIfAlive(self,
                          [error = *listeners.error](ProcessMonitor& monitor) { monitor.report(error); });
            return;
        }
        const QList<ProcessInfo> containers = scanDockerContainers(*runner);
        QList<ProcessInfo> all = withoutDockerProxies(listeners.processes, containers);
        all += containers;
        // Read after the scans, so a slow scan still filters with the newest settings.
        QList<ProcessInfo> shown =
            filterProcesses(all, configuration->monitoredPortRanges(), configuration->ignoredProcesses(),
                            configuration->ignoredPorts());
        onMainIfAlive(self, [shown = std::move(shown)](ProcessMonitor& monitor) { monitor.publish(shown); });
    });
}

void ProcessMonitor::terminateProcess(const ProcessInfo& entry)
{
    const QPointer<ProcessMonitor> self(this);
    ProcessRunner* runner = &m_runner;
    const Timing timing = m_timing;
    dispatch::onWorker([self, runner, timing, entry] {
        if (!self)
            return;
        const StepResult result = entry.isDocker ? stopDockerContainer(*runner, entry)
                                                 : killPid(*runner, entry.pid, timing.killGrace);
        onMainIfAlive(self, [entry, result](ProcessMonitor& monitor) {
            if (!result.ok)
                monitor.report(result.error);
            Q_EMIT monitor.terminationFinished(entry, result.ok, result.error);
        });
        if (result.ok) {
            dispatch::onMainAfter(timing.refreshAfterKill, QCoreApplication::instance(), [self] {
                if (self)
                    self->refresh();
            });
        }
    });
}

void ProcessMonitor::terminateAllProcesses()
{
    // Each entry gets its own worker, so the sequences run side by side.
    const QList<ProcessInfo> entries = m_currentProcesses;
    for (const ProcessInfo& entry : entries)
        terminateProcess(entry);
}

void ProcessMonitor::publish(const QList<ProcessInfo>& processes)
{
    m_currentProcesses = processes;
    if (ProcessMonitorDelegate* receiver = delegate())
        receiver->didUpdateProcesses();
    Q_EMIT processesUpdated();
}

void ProcessMonitor::report(const QString& description)
{
    if (ProcessMonitorDelegate* receiver = delegate())
        receiver->didEncounterError(description);
    Q_EMIT errorEncountered(description);
}
