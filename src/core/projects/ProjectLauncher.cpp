// SPDX-License-Identifier: MIT
#include "projects/ProjectLauncher.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/ProcessMonitor.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "projects/PortDetection.h"
#include "projects/ServerProcesses.h"

#include <QPointer>
#include <QTimer>

#include <csignal>
#include <thread>

namespace {

// Where package managers usually live, ahead of whatever PATH we inherited.
constexpr auto kLaunchPathPrefix = "/usr/local/bin:/opt/homebrew/bin:";

using Clock = std::chrono::steady_clock;

// Waits until nothing of the server lives or the deadline passes; true when nothing lives.
bool waitUntilGone(RunningChild* child, ServerProcesses& server, Clock::time_point deadline)
{
    for (;;) {
        // The record first: it reaps nothing, while groupAlive may reap the leader.
        const bool recordLive = !server.refresh().isEmpty();
        if (!recordLive && !(child && child->groupAlive()))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Ends everything the server started: each signal goes to the leader's group and to every
// recorded process (recorded again before KILL, so that what they started meanwhile goes
// too). Blocks: for a worker.
void endServer(RunningChild* child, ServerProcesses& server, const KillTiming& timing)
{
    server.refresh();
    const auto sendSignal = [&](int number) {
        if (child)
            number == SIGKILL ? child->kill() : child->terminate();
        server.signalAll(number);
        return SignalStep::sent;
    };
    const auto waitUntilEnded = [&](std::chrono::milliseconds limit) {
        return waitUntilGone(child, server, Clock::now() + limit);
    };
    endGracefully(sendSignal, waitUntilEnded, timing);
    // What we adopted from the server and just ended must not linger as zombies.
    reapAdoptedChildren();
}

} // namespace

ProcessSpec projectLaunchSpec(const ProjectConfig& project, const QString& marker)
{
    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/env");
    plan.arguments = launchArguments(project.packageManager);
    plan.pathPrefix = QString::fromLatin1(kLaunchPathPrefix);
    plan.workingDirectory = project.path;
    // Package managers run the dev script through a shell that starts the server as a
    // grandchild; only a group of its own lets a stop reach all of them.
    plan.newProcessGroup = true;
    // Lets us know a helper that detached from the server before we ever saw it.
    if (!marker.isEmpty())
        plan.extraEnvironment = QStringList{marker};
    return plan;
}

ProjectLauncher::ProjectLauncher(Configuration& configuration, ProcessMonitor& monitor, ProcessRunner& runner,
                                 ProcessTable& table, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_monitor(monitor)
    , m_runner(runner)
    , m_table(table)
    , m_logger(logger)
    , m_recordTimer(new QTimer(this))
{
    m_recordTimer->setInterval(m_timing.recordPeriod);
    connect(m_recordTimer, &QTimer::timeout, this, &ProjectLauncher::refreshRecords);
    // The timer runs only while a server started here has processes: reading the process
    // table every second would cost an idle tray more than everything else it does.
}

ProjectLauncher::~ProjectLauncher()
{
    // Servers keep running after we are gone, as they do when the program quits.
    m_alive->store(false);
}

void ProjectLauncher::setTiming(Timing timing)
{
    m_timing = timing;
    m_recordTimer->setInterval(m_timing.recordPeriod);
}

void ProjectLauncher::startProject(const QUuid& id)
{
    const std::optional<ProjectConfig> found = m_configuration.project(id);
    if (!found)
        return;
    const ProjectConfig& project = *found;
    const QString key = project.idText();

    // A launch still on its way counts as running too: a second one would orphan the first.
    if (m_runningProjects.contains(key) || m_startingProjects.contains(key)) {
        TW_LOG(m_logger, LogLevel::warning, "Project " + project.name + " is already running");
        return;
    }
    TW_LOG(m_logger, LogLevel::info,
           "Starting project: " + project.name + " with " + rawText(project.packageManager));

    std::shared_ptr<ServerProcesses>& server = m_servers[key];
    if (!server)
        server = std::make_shared<ServerProcesses>(m_table);
    m_startingProjects.insert(key);
    if (!m_recordTimer->isActive())
        m_recordTimer->start();
    // The waiter blocks for the server's whole life, so it gets a thread of its own.
    dispatch::onOwnThread([launcher = QPointer<ProjectLauncher>(this), alive = m_alive, runner = &m_runner,
                           plan = projectLaunchSpec(project, server->marker()), server, id = project.id,
                           name = project.name] {
        if (!alive->load())
            return;
        QString error;
        std::shared_ptr<RunningChild> child;
        // An empty folder would otherwise mean "inherit ours" and run the script elsewhere.
        if (plan.workingDirectory.isEmpty())
            error = QStringLiteral("The project has no folder");
        else
            child = runner->start(plan, &error);
        if (!child) {
            dispatch::onMain(
                launcher, [launcher, id, name, error] { launcher->serverFailedToLaunch(id, name, error); });
            return;
        }
        // Before anything can reap it, while its pid is surely its own.
        server->addLaunch(child->pid());
        dispatch::onMain(launcher, [launcher, id, child] { launcher->serverLaunched(id, child); });
        child->waitForExit();
        dispatch::onMain(launcher, [launcher, id, child] { launcher->serverEnded(id, child); });
    });
}

void ProjectLauncher::stopProject(const QUuid& id)
{
    const std::optional<ProjectConfig> found = m_configuration.project(id);
    if (!found)
        return;
    const ProjectConfig& project = *found;
    TW_LOG(m_logger, LogLevel::info, "Stopping project: " + project.name);

    const QString key = project.idText();
    const std::shared_ptr<ServerProcesses> server = m_servers.value(key);
    if (!server) {
        // Not launched in this run: free its port instead.
        if (project.port)
            killProcessesOnPort(*project.port);
        markStopped(id);
        return;
    }

    // Launched in this run, whether it still runs or not: only what its launches started is
    // ended. Its port was found among those processes alone, so whatever listens there once
    // they are gone is somebody else's.
    const std::shared_ptr<RunningChild> child = m_runningProjects.value(key);
    // The work holds the child and the record: the kill must happen even when the server's
    // end has already been recorded or we are gone.
    dispatch::onWorker(
        [launcher = QPointer<ProjectLauncher>(this), child, server, id = project.id, timing = m_timing.stop] {
            endServer(child.get(), *server, timing);
            dispatch::onMain(launcher, [launcher, child, id] {
                const QString key = projectKey(id);
                if (child)
                    launcher->serverEnded(id, child);
                else if (!launcher->m_runningProjects.contains(key) &&
                         !launcher->m_startingProjects.contains(key))
                    launcher->markStopped(id);
                Q_EMIT launcher->stopFinished(id);
            });
        });
}

void ProjectLauncher::killProjectPort(const QUuid& id)
{
    if (const std::optional<ProjectConfig> project = m_configuration.project(id); project && project->port)
        killProcessesOnPort(*project->port);
}

void ProjectLauncher::killProcessesOnPort(qint64 port)
{
    const QList<ProcessInfo> processes = m_monitor.currentProcesses();
    for (const ProcessInfo& entry : processes) {
        if (entry.port == port)
            m_monitor.terminateProcess(entry);
    }
}

void ProjectLauncher::scheduleDetection(const QUuid& id)
{
    dispatch::onMainAfter(m_timing.detectionDelay, this, [this, id] {
        detectProjectPort(m_configuration, m_runner, m_logger, id, serverProcesses(id),
                          [launcher = QPointer<ProjectLauncher>(this), id] {
                              if (launcher)
                                  Q_EMIT launcher->portDetectionFinished(id);
                          });
    });
}

std::shared_ptr<ServerProcesses> ProjectLauncher::serverProcesses(const QUuid& id) const
{
    return m_servers.value(projectKey(id));
}

void ProjectLauncher::refreshRecords()
{
    if (m_refreshingRecords)
        return;
    QHash<QString, std::shared_ptr<ServerProcesses>> running;
    for (auto entry = m_servers.cbegin(); entry != m_servers.cend(); ++entry) {
        if (!entry.value()->ended())
            running.insert(entry.key(), entry.value());
    }
    const bool adopting = isChildSubreaper();
    if (running.isEmpty()) {
        // As subreaper we adopt what servers leave behind; one last round reaps it.
        m_recordTimer->stop();
        if (adopting)
            dispatch::onWorker([] { reapAdoptedChildren(); });
        return;
    }
    m_refreshingRecords = true;
    // Reading the whole process table is blocking work.
    dispatch::onWorker([launcher = QPointer<ProjectLauncher>(this), running, adopting] {
        QStringList endedKeys;
        for (auto entry = running.cbegin(); entry != running.cend(); ++entry) {
            if (entry.value()->refresh().isEmpty())
                endedKeys.append(entry.key());
        }
        if (adopting)
            reapAdoptedChildren();
        dispatch::onMain(launcher, [launcher, endedKeys] { launcher->recordsRefreshed(endedKeys); });
    });
}

void ProjectLauncher::recordsRefreshed(const QStringList& endedKeys)
{
    m_refreshingRecords = false;
    for (const QString& key : endedKeys) {
        // A launch on its way or a leader still waited for reports its own end.
        if (m_runningProjects.contains(key) || m_startingProjects.contains(key))
            continue;
        // Everything the project's launches started is gone (the leader ended earlier and
        // what it left behind has ended now): the project is not running.
        const QUuid id = QUuid::fromString(key);
        if (const std::optional<ProjectConfig> project = m_configuration.project(id);
            project && project->isRunning)
            m_configuration.updateProjectStatus(id, false, std::nullopt);
    }
}

void ProjectLauncher::serverLaunched(const QUuid& id, const std::shared_ptr<RunningChild>& child)
{
    const QString key = projectKey(id);
    m_startingProjects.remove(key);
    m_runningProjects.insert(key, child);
    Q_EMIT runningProjectsChanged();
    // Every successful start of a project still configured looks for the port its server opens.
    if (m_configuration.updateProjectStatus(id, true, std::nullopt))
        scheduleDetection(id);
}

void ProjectLauncher::serverFailedToLaunch(const QUuid& id, const QString& name, const QString& description)
{
    m_startingProjects.remove(projectKey(id));
    markStopped(id);
    TW_LOG(m_logger, LogLevel::error, "Failed to start project " + name + ": " + description);
}

void ProjectLauncher::serverEnded(const QUuid& id, const std::shared_ptr<RunningChild>& child)
{
    const QString key = projectKey(id);
    const auto entry = m_runningProjects.constFind(key);
    if (entry != m_runningProjects.cend()) {
        // The project was started again since: that newer server is not the one that ended.
        if (entry.value() != child)
            return;
        m_runningProjects.erase(entry);
        Q_EMIT runningProjectsChanged();
    }
    markStopped(id);
}

void ProjectLauncher::markStopped(const QUuid& id)
{
    // By id: positions may have moved, and a removed project takes nobody's place.
    m_configuration.updateProjectStatus(id, false, std::nullopt);
}
