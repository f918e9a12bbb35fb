// SPDX-License-Identifier: MIT
#include "monitor/ProcessMonitor.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/ContainerSource.h"
#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"
#include "monitor/ProcessDetails.h"
#include "monitor/ProcessFilter.h"
#include "monitor/ProcessText.h"
#include "monitor/Termination.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "platform/SocketTable.h"

#include <QSet>

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

// lsof reads every open file of the machine, which is dear where thousands are open; the
// kernel's socket table is cheap. While the listening sockets, the listed processes and the
// ranges stay the same, lsof's last answer still holds.
struct ProcessMonitor::Snapshot
{
    QList<ListeningSocket> sockets; // in port, then inode order
    QList<PortRange> ranges;
    QList<ProcessInfo> listeners; // with what each process told about itself
    std::chrono::steady_clock::time_point takenAt;

    // Whether the answer still holds for these watched sockets and ranges: nothing changed,
    // every listed process is still the one listed, and the answer is young enough.
    bool holds(const std::optional<QList<ListeningSocket>>& nowSockets, const QList<PortRange>& nowRanges,
               const ProcessTable& table, std::chrono::milliseconds reuseLimit) const
    {
        if (!nowSockets || *nowSockets != sockets || nowRanges != ranges)
            return false;
        if (std::chrono::steady_clock::now() - takenAt >= reuseLimit)
            return false;
        return std::all_of(listeners.cbegin(), listeners.cend(),
                           [&table](const ProcessInfo& p) { return table.isLive(p.pid, p.startTime); });
    }
};

struct ProcessMonitor::CycleResult
{
    std::optional<QString> error; // the listening-socket scan failed: nothing to publish
    QList<ProcessInfo> shown;
    bool ranLsof = false;
    std::optional<QString> dockerFailure;
    std::shared_ptr<const Snapshot> snapshot;
};

namespace {

// The listening sockets on watched ports: a socket elsewhere can never change what is shown.
std::optional<QList<ListeningSocket>> watchedListeningSockets(const ProcessTable& table,
                                                              const QList<PortRange>& ranges)
{
    const std::optional<QList<ListeningSocket>> all = table.listeningSockets();
    if (!all)
        return std::nullopt;
    QList<ListeningSocket> watched;
    for (const ListeningSocket& socket : *all) {
        if (std::any_of(ranges.cbegin(), ranges.cend(),
                        [&](const PortRange& r) { return r.contains(socket.port); }))
            watched.append(socket);
    }
    std::sort(watched.begin(), watched.end(), [](const ListeningSocket& a, const ListeningSocket& b) {
        return a.port != b.port ? a.port < b.port : a.inode < b.inode;
    });
    return watched;
}

// The processes that hold the watched sockets, for lsof to read instead of every open file of
// the machine; empty (lsof reads them all) where they cannot be told or none was found. A socket
// whose holder cannot be read is one that lsof could not name either.
QList<qint64> holders(const ProcessTable& table, const std::optional<QList<ListeningSocket>>& sockets)
{
    if (!sockets || sockets->isEmpty())
        return {};
    QSet<quint64> inodes;
    for (const ListeningSocket& socket : *sockets)
        inodes.insert(socket.inode);
    return table.socketHolders(inodes).value_or(QList<qint64>());
}

// One lsof run with what the listing needs around it: the moment it started, so that a
// listener that ended meanwhile is not taken for a process that got its pid (no walk over every
// process first, which would delay lsof), and the kernel's sockets after it, so that a listing
// with nothing in it is not taken for "nothing listens" while the kernel shows listeners. A
// monitor's first run reads every process: measured, looking for the holders first makes a
// one-off run (a command) slower where few files are open; the runs that follow, once a minute
// in the tray, read the holders alone, which is what makes them cheap where many are.
ScanResult scanWithChecks(ProcessRunner& runner, const ProcessTable& table, const QList<PortRange>& ranges,
                          const std::optional<QList<ListeningSocket>>& socketsBefore,
                          std::chrono::milliseconds deadline, const QString& pathPrefix, bool holdersOnly)
{
    const quint64 started = table.startTimeNow();
    ScanResult listeners = scanListeningPorts(runner, ranges, deadline, pathPrefix,
                                              holdersOnly ? holders(table, socketsBefore) : QList<qint64>());
    if (listeners.error)
        return listeners;
    if (socketsBefore) {
        if (const std::optional<QList<ListeningSocket>> after = watchedListeningSockets(table, ranges)) {
            if (std::optional<QString> unseen = unseenListeners(listeners.processes, *socketsBefore, *after))
                return {{}, std::move(unseen)};
        }
    }
    readProcessDetails(listeners.processes, table);
    const qsizetype listed = listeners.processes.size();
    listeners.processes = withoutReplacedProcesses(listeners.processes, started, table);
    listeners.leftOutRecords = listeners.processes.size() != listed;
    return listeners;
}

} // namespace

ProcessMonitor::ProcessMonitor(Configuration& configuration, ProcessRunner& runner, ProcessTable& table,
                               Logger& logger, QObject* parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_runner(runner)
    , m_table(table)
    , m_logger(logger)
{}

ProcessMonitor::~ProcessMonitor()
{
    // A scan or stop still running ends at once; the event stream closes.
    if (m_containers)
        m_containers->shutdown();
}

std::shared_ptr<ContainerSource> ProcessMonitor::containerSource()
{
    if (!m_containers) {
        ContainerSource::Settings settings;
        settings.listDeadline = m_timing.dockerPsDeadline;
        settings.clientPathPrefix = m_toolPaths.docker;
        settings.followEvents = m_followEngineEvents;
        if (m_findDockerEndpoint)
            settings.findEndpoint = m_findDockerEndpoint;
        // An engine's change is shown at once, not at the next tick.
        const QPointer<ProcessMonitor> self(this);
        m_containers = std::make_shared<ContainerSource>(
            m_runner, std::move(settings), [self] { dispatch::onMain(self, [self] { self->refresh(); }); });
    }
    return m_containers;
}

ProcessMonitor::ToolPaths ProcessMonitor::defaultToolPaths()
{
    return {QString(lsofPathPrefix), QString(dockerPathPrefix)};
}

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
    // Cycles never pile up: requests that arrive while one runs become one more cycle.
    if (m_cycleRunning) {
        m_followUp = true;
        return;
    }
    startCycle();
}

void ProcessMonitor::refreshIfIdle()
{
    if (!m_cycleRunning)
        startCycle();
}

void ProcessMonitor::startCycle()
{
    m_cycleRunning = true;
    m_cycleClock.start();
    // The worker gets values only: the runner, table and configuration outlive every
    // monitor, and the monitor itself is reached through a weak pointer read on the main
    // thread.
    const QPointer<ProcessMonitor> self(this);
    ProcessRunner* runner = &m_runner;
    ProcessTable* table = &m_table;
    Configuration* configuration = &m_configuration;
    const Timing timing = m_timing;
    const ToolPaths paths = m_toolPaths;
    // The projects may only be read here, on the main thread.
    const QList<ProjectConfig> projects = m_configuration.projects();
    std::shared_ptr<ContainerSource> source = containerSource();
    dispatch::onWorker([self, runner, table, configuration, timing, paths, projects, last = m_snapshot,
                        source] {
        // The container scan runs beside lsof: a cycle takes as long as the slower of the two.
        auto docker = std::make_shared<std::promise<DockerScan>>();
        std::future<DockerScan> containersFound = docker->get_future();
        dispatch::onWorker([docker, source] { docker->set_value(source->scan()); });

        CycleResult result;
        const QList<PortRange> ranges = configuration->monitoredPortRanges();
        const std::optional<QList<ListeningSocket>> sockets = watchedListeningSockets(*table, ranges);
        ScanResult listeners;
        if (last && last->holds(sockets, ranges, *table, timing.lsofReuseLimit)) {
            listeners.processes = last->listeners;
            result.snapshot = last;
        } else {
            result.ranLsof = true;
            listeners = scanWithChecks(*runner, *table, ranges, sockets, timing.lsofDeadline, paths.lsof,
                                       last != nullptr);
            if (!listeners.error && !listeners.leftOutRecords && sockets) {
                result.snapshot = std::make_shared<const Snapshot>(
                    Snapshot{*sockets, ranges, listeners.processes, std::chrono::steady_clock::now()});
            }
        }
        // Matched afresh every cycle: a reused listing still shows a project added meanwhile.
        if (!listeners.error)
            assignProjects(listeners.processes, projectFolders(projects));
        const DockerScan containers = containersFound.get();
        if (listeners.error) {
            result.error = listeners.error;
        } else {
            QList<ProcessInfo> all = withoutDockerProxies(listeners.processes, containers.containers);
            all += containers.containers;
            // Read after the scans, so a slow scan still filters with the newest settings.
            result.shown = filterProcesses(all, configuration->monitoredPortRanges(),
                                           configuration->ignoredProcesses(), configuration->ignoredPorts());
            result.dockerFailure = containers.failure;
        }
        dispatch::onMain(self, [self, result = std::move(result)] { self->finishCycle(result); });
    });
}

void ProcessMonitor::finishCycle(const CycleResult& result)
{
    m_cycleRunning = false;
    m_snapshot = result.snapshot;
    if (result.error) {
        report(*result.error);
    } else {
        if (result.dockerFailure && *result.dockerFailure != m_loggedDockerFailure) {
            TW_LOG(m_logger, LogLevel::warning,
                   *result.dockerFailure +
                       QStringLiteral("; listing the listening sockets without containers"));
        }
        m_loggedDockerFailure = result.dockerFailure.value_or(QString());
        TW_LOG(m_logger, LogLevel::debug,
               QStringLiteral("cycle published %1 entries after %2 ms (%3)")
                   .arg(result.shown.size())
                   .arg(m_cycleClock.elapsed())
                   .arg(result.ranLsof ? QStringLiteral("lsof ran")
                                       : QStringLiteral("lsof's last listing held")));
        publish(result.shown);
    }
    if (m_followUp) {
        m_followUp = false;
        startCycle();
    }
}

void ProcessMonitor::terminateProcess(const ProcessInfo& entry)
{
    const QPointer<ProcessMonitor> self(this);
    ProcessRunner* runner = &m_runner;
    ProcessTable* table = &m_table;
    const Timing timing = m_timing;
    std::shared_ptr<ContainerSource> source = entry.isDocker ? containerSource() : nullptr;
    dispatch::onWorker([self, runner, table, timing, source, entry] {
        if (!self)
            return;
        // The list is refreshed as soon as the process has ended, not after the watch over its
        // port that follows.
        bool refreshing = false;
        const auto refreshSoon = [&refreshing, self, delay = timing.refreshAfterKill] {
            if (!std::exchange(refreshing, true))
                dispatch::onMainAfter(delay, self, [self] { self->refresh(); });
        };
        const StepResult result = entry.isDocker ? source->stop(entry, timing.dockerStopDeadline)
                                                 : killPid(*runner, *table, entry.pid, entry.startTime,
                                                           entry.port, timing.kill, refreshSoon);
        dispatch::onMain(self, [self, entry, result] {
            if (!result.ok) {
                // A bare reason ("Operation not permitted") needs the process it is about.
                self->report(result.survived ? QStringLiteral("Could not end ") + processTitle(entry) +
                                                   QStringLiteral(": ") + result.error
                                             : result.error);
            } else if (!result.note.isEmpty()) {
                TW_LOG(self->m_logger, result.listeningAgain ? LogLevel::warning : LogLevel::debug,
                       QStringLiteral("Ended ") + processTitle(entry) + QStringLiteral(": ") + result.note);
            }
            if (ProcessMonitorDelegate* receiver = self->delegate())
                receiver->didFinishTermination(entry, result.ok, result.error, result.note);
        });
        if (result.ok)
            refreshSoon();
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
}

void ProcessMonitor::report(const QString& description)
{
    if (ProcessMonitorDelegate* receiver = delegate())
        receiver->didEncounterError(description);
}
