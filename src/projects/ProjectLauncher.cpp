// SPDX-License-Identifier: MIT
#include "projects/ProjectLauncher.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/ProcessMonitor.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "projects/PortDetection.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Where package managers usually live, ahead of whatever PATH we inherited.
constexpr auto kLaunchPathPrefix = "/usr/local/bin:/opt/homebrew/bin:";

} // namespace

ProcessSpec projectLaunchSpec(const ProjectConfig& project)
{
    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/env");
    plan.arguments = launchArguments(project.packageManager);
    plan.pathPrefix = QString::fromLatin1(kLaunchPathPrefix);
    plan.workingDirectory = project.path;
    // Package managers run the dev script through a shell that starts the server as a
    // grandchild; only a group of its own lets a stop reach all of them.
    plan.newProcessGroup = true;
    return plan;
}

ProjectLauncher::ProjectLauncher(Configuration& configuration, ProcessMonitor& monitor, ProcessRunner& runner,
                                 Logger& logger, QObject* parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_monitor(monitor)
    , m_runner(runner)
    , m_logger(logger)
{}

ProjectLauncher::~ProjectLauncher()
{
    // Servers keep running after we are gone, as they do when the program quits.
    m_alive->store(false);
}

void ProjectLauncher::startProjectAtIndex(qsizetype index)
{
    const QList<ProjectConfig> projects = m_configuration.projects();
    if (index < 0 || index >= projects.size())
        return;
    const ProjectConfig project = projects.at(index);
    const QString key = project.idText();

    // A launch still on its way counts as running too: a second one would orphan the first.
    if (m_runningProjects.contains(key) || m_startingProjects.contains(key)) {
        TW_LOG(m_logger, LogLevel::warning, "Project " + project.name + " is already running");
        return;
    }
    TW_LOG(m_logger, LogLevel::info,
           "Starting project: " + project.name + " with " + rawText(project.packageManager));

    m_startingProjects.insert(key);
    // The waiter blocks for the server's whole life, so it gets a thread of its own.
    dispatch::onOwnThread([launcher = QPointer<ProjectLauncher>(this), alive = m_alive, runner = &m_runner,
                           plan = projectLaunchSpec(project), id = project.id, name = project.name] {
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
        dispatch::onMain(launcher, [launcher, id, child] { launcher->serverLaunched(id, child); });
        child->waitForExit();
        dispatch::onMain(launcher, [launcher, id, child] { launcher->serverEnded(id, child); });
    });
}

void ProjectLauncher::stopProjectAtIndex(qsizetype index)
{
    const QList<ProjectConfig> projects = m_configuration.projects();
    if (index < 0 || index >= projects.size())
        return;
    const ProjectConfig project = projects.at(index);
    TW_LOG(m_logger, LogLevel::info, "Stopping project: " + project.name);

    if (const std::shared_ptr<RunningChild> child = m_runningProjects.value(project.idText())) {
        child->terminate();
        // Checking the group and signalling it never block, so the grace check runs as a
        // main-thread deadline. It holds the child itself: the kill must happen
        // even when the server's end has already been recorded or we are gone.
        dispatch::onMainAfter(m_timing.stopGrace, QCoreApplication::instance(),
                              [launcher = QPointer<ProjectLauncher>(this), child, id = project.id] {
                                  if (child->groupAlive())
                                      child->kill();
                                  if (launcher)
                                      launcher->serverEnded(id, child);
                              });
        return;
    }

    // Not started in this run (or already ended): free its port instead.
    if (project.port)
        killProcessesOnPort(*project.port);
    m_configuration.updateProjectStatus(index, false, std::nullopt);
}

void ProjectLauncher::killProjectPort(qsizetype index)
{
    const QList<ProjectConfig> projects = m_configuration.projects();
    if (index < 0 || index >= projects.size())
        return;
    if (const std::optional<qint64> port = projects.at(index).port)
        killProcessesOnPort(*port);
}

void ProjectLauncher::killProcessesOnPort(qint64 port)
{
    const QList<ProcessInfo> processes = m_monitor.currentProcesses();
    for (const ProcessInfo& entry : processes) {
        if (entry.port == port)
            m_monitor.terminateProcess(entry);
    }
}

void ProjectLauncher::scheduleDetection(qsizetype index, const QUuid& id)
{
    scheduleProjectPortDetection(m_configuration, m_runner, index, id, this, m_timing.detectionDelay);
}

std::optional<qint64> ProjectLauncher::serverProcessGroup(const QUuid& id) const
{
    // Every server is started as the leader of its own group.
    if (const std::shared_ptr<RunningChild> child = m_runningProjects.value(projectKey(id)))
        return child->pid();
    return std::nullopt;
}

void ProjectLauncher::serverLaunched(const QUuid& id, const std::shared_ptr<RunningChild>& child)
{
    const QString key = projectKey(id);
    m_startingProjects.remove(key);
    m_runningProjects.insert(key, child);
    Q_EMIT runningProjectsChanged();
    const qsizetype position = m_configuration.indexOfProject(id);
    if (position >= 0)
        m_configuration.updateProjectStatus(position, true, std::nullopt);
}

void ProjectLauncher::serverFailedToLaunch(const QUuid& id, const QString& name, const QString& description)
{
    m_startingProjects.remove(projectKey(id));
    markStopped(id);
    // The record belongs to the start command that this failure answers.
    if (m_logger.shouldLog(LogLevel::error))
        m_logger.log(LogLevel::error, "Failed to start project " + name + ": " + description, __FILE__,
                     "startProjectAtIndex", __LINE__);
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
    // Found by id: positions may have moved, and a removed project takes nobody's place.
    const qsizetype position = m_configuration.indexOfProject(id);
    if (position >= 0)
        m_configuration.updateProjectStatus(position, false, std::nullopt);
}
