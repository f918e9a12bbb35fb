// SPDX-License-Identifier: MIT
// Starting and stopping real development servers: a throwaway project whose "dev" script
// runs a node server, started through real npm, found with real lsof and stopped with real
// signals.
#include "projects/ProjectLauncher.h"

#include "ProjectTestSupport.h"
#include "monitor/ProcessMonitor.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "projects/PortDetection.h"
#include "projects/ServerProcesses.h"
#include "support/MemorySettingsStore.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using testsupport::canConnect;
using testsupport::freeLoopbackPort;
using testsupport::processAlive;
using testsupport::waitUntil;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

class ProjectLauncherTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Leave no server behind: end every group we started and let the waiters report.
        for (const std::shared_ptr<RunningChild>& child : launcher.runningProjects())
            child->kill();
        // And whatever they detached.
        for (const ProjectConfig& project : configuration.projects()) {
            if (const std::shared_ptr<ServerProcesses> server = launcher.serverProcesses(project.id)) {
                server->refresh();
                server->signalAll(SIGKILL);
            }
        }
        EXPECT_TRUE(waitUntil([&] { return launcher.runningProjects().isEmpty(); }));
        // Kills the monitor started, and their follow-up work, end before the next test.
        EXPECT_TRUE(dispatch::waitForWorkers(std::chrono::seconds(30)));
    }

    std::optional<ProjectConfig> project(const QUuid& id) const { return projectWithId(configuration, id); }
    bool isRunning(const QUuid& id) const { return project(id) && project(id)->isRunning; }
    bool runsServerFor(const QUuid& id) const
    {
        return launcher.runningProjects().contains(id.toString(QUuid::WithoutBraces));
    }
    // The id of the project configured at `index`.
    QUuid idAt(qsizetype index) const { return configuration.projects().at(index).id; }
    // The launches recorded: the detection that follows every start (3 s later) runs lsof
    // through the same runner, and on a loaded machine it may already have run.
    QList<ProcessSpec> launches() const
    {
        QList<ProcessSpec> found;
        for (const ProcessSpec& plan : runner.runs()) {
            if (plan.executable == QStringLiteral("/usr/bin/env"))
                found.append(plan);
        }
        return found;
    }
    std::shared_ptr<RunningChild> serverOf(const QUuid& id) const
    {
        return launcher.runningProjects().value(id.toString(QUuid::WithoutBraces));
    }

    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Configuration configuration{store};
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    Logger logger{log};
    RecordingRunner runner{systemRunner()};
    ProcessMonitor monitor{configuration, systemRunner(), systemTable(), logger};
    ProjectLauncher launcher{configuration, monitor, runner, systemTable(), logger};
};

TEST_F(ProjectLauncherTest, StartsServerInItsFolderAndStopEndsItsWholeGroup)
{
    const quint16 port = freeLoopbackPort();
    ProjectFolder folder(port);
    const QUuid id = appendProject(configuration, QStringLiteral("web"), folder.path());

    launcher.startProject(idAt(0));

    ASSERT_TRUE(waitUntil([&] { return canConnect(kLoopback, port) && runsServerFor(id) && isRunning(id); }));
    ASSERT_EQ(launches().size(), 1);
    const ProcessSpec plan = launches().at(0);
    EXPECT_EQ(RecordingRunner::commandLine(plan), QStringList({"/usr/bin/env", "npm", "run", "dev"}));
    EXPECT_EQ(plan.workingDirectory, folder.path());
    EXPECT_TRUE(plan.newProcessGroup);
    ASSERT_EQ(plan.extraEnvironment.size(), 1);
    EXPECT_TRUE(plan.extraEnvironment.at(0).startsWith(QStringLiteral("TARNWICK_SERVER=")));
    EXPECT_FALSE(plan.captureOutput);
    EXPECT_FALSE(plan.captureError);
    const std::optional<ServerInfo> server = folder.serverInfo();
    ASSERT_TRUE(server);
    EXPECT_EQ(QFileInfo(server->workingDirectory).canonicalFilePath(),
              QFileInfo(folder.path()).canonicalFilePath());
    // npm puts its own folders first; what it was given ends the value.
    const QString givenPath =
        QStringLiteral("/usr/local/bin:/opt/homebrew/bin:") + qEnvironmentVariable("PATH");
    EXPECT_TRUE(server->path.endsWith(givenPath)) << qPrintable(server->path);
    EXPECT_TRUE(log->hasRecordContaining(QStringLiteral("startProject - Starting project: web with npm")));

    const qint64 npmPid = serverOf(id)->pid();
    launcher.stopProject(idAt(0));

    EXPECT_TRUE(
        waitUntil([&] { return !canConnect(kLoopback, port) && !runsServerFor(id) && !isRunning(id); }));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(npmPid) && !processAlive(server->pid); }));
    EXPECT_TRUE(log->hasRecordContaining(QStringLiteral("stopProject - Stopping project: web")));
}

TEST_F(ProjectLauncherTest, StopKillsAServerThatIgnoresSigterm)
{
    const quint16 port = freeLoopbackPort();
    ProjectFolder folder(port, ServerBehaviour::ignoresSigterm);
    const QUuid id = appendProject(configuration, QStringLiteral("stubborn"), folder.path());
    launcher.startProject(idAt(0));
    ASSERT_TRUE(waitUntil([&] { return canConnect(kLoopback, port) && runsServerFor(id); }));
    ASSERT_TRUE(waitUntil([&] { return folder.serverInfo().has_value(); }));
    const qint64 nodePid = folder.serverInfo()->pid;

    launcher.stopProject(idAt(0));

    EXPECT_TRUE(waitUntil([&] { return !canConnect(kLoopback, port) && !processAlive(nodePid); }));
    EXPECT_TRUE(waitUntil([&] { return !runsServerFor(id) && !isRunning(id); }));
}

TEST_F(ProjectLauncherTest, StartingAgainWarnsAndLaunchesNothing)
{
    ProjectFolder folder;
    const QUuid id = appendProject(configuration, QStringLiteral("web"), folder.path());

    launcher.startProject(idAt(0));
    launcher.startProject(idAt(0)); // before the first launch has been recorded
    ASSERT_TRUE(waitUntil([&] { return runsServerFor(id); }));
    launcher.startProject(idAt(0));

    EXPECT_EQ(log->records().filter(QStringLiteral("startProject - Project web is already running")).size(),
              2);
    EXPECT_EQ(launches().size(), 1);
}

TEST_F(ProjectLauncherTest, ServerThatEndsByItselfLeavesProjectStoppedWithoutRecord)
{
    ProjectFolder folder(0, ServerBehaviour::endsByItself);
    const QUuid id = appendProject(configuration, QStringLiteral("brief"), folder.path());
    int changes = 0;
    QObject::connect(&launcher, &ProjectLauncher::runningProjectsChanged, [&] { ++changes; });

    launcher.startProject(idAt(0));

    // Recorded once when it started, removed once when it ended.
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_FALSE(runsServerFor(id));
    EXPECT_FALSE(isRunning(id));
    EXPECT_EQ(log->records().size(), 1); // the start record only
}

TEST_F(ProjectLauncherTest, MissingFolderLogsTheFailureAndLeavesProjectStopped)
{
    QTemporaryDir parent;
    const QUuid id = appendProject(configuration, QStringLiteral("ghost"),
                                   parent.filePath(QStringLiteral("no-such-folder")), true, 3000);

    launcher.startProject(idAt(0));

    ASSERT_TRUE(
        waitUntil([&] { return log->hasRecordContaining(QStringLiteral("Failed to start project")); }));
    const QStringList failures = log->records().filter(QStringLiteral("Failed to start project"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.at(0).startsWith(QStringLiteral("[ERROR] ProjectLauncher.cpp:")))
        << qPrintable(failures.at(0));
    EXPECT_TRUE(
        failures.at(0).contains(QStringLiteral(" serverFailedToLaunch - Failed to start project ghost: ")));
    EXPECT_FALSE(failures.at(0).endsWith(QStringLiteral(": "))); // carries the launch error's description
    EXPECT_FALSE(runsServerFor(id));
    EXPECT_FALSE(isRunning(id));
    EXPECT_FALSE(project(id)->port.has_value());
}

TEST_F(ProjectLauncherTest, EndOfARemovedProjectsServerChangesNoOtherProject)
{
    const quint16 port = freeLoopbackPort();
    ProjectFolder folder(port);
    const QUuid removed = appendProject(configuration, QStringLiteral("removed"), folder.path());
    const QUuid other =
        appendProject(configuration, QStringLiteral("other"), QStringLiteral("/tmp"), true, 4321);
    launcher.startProject(idAt(0));
    ASSERT_TRUE(waitUntil([&] { return canConnect(kLoopback, port) && runsServerFor(removed); }));

    configuration.removeProject(0); // "other" moves to where the removed project was
    serverOf(removed)->terminate();

    EXPECT_TRUE(waitUntil([&] { return !runsServerFor(removed); }));
    EXPECT_TRUE(project(other)->isRunning);
    EXPECT_EQ(project(other)->port, 4321);
}

TEST_F(ProjectLauncherTest, StopFindsItsProjectAfterTheListChanged)
{
    const quint16 port = freeLoopbackPort();
    ProjectFolder folder(port);
    appendProject(configuration, QStringLiteral("first"), QStringLiteral("/tmp"));
    const QUuid served = appendProject(configuration, QStringLiteral("served"), folder.path());
    const QUuid last =
        appendProject(configuration, QStringLiteral("last"), QStringLiteral("/tmp"), true, 4321);
    launcher.startProject(idAt(1));
    ASSERT_TRUE(waitUntil([&] { return canConnect(kLoopback, port) && isRunning(served); }));

    launcher.stopProject(idAt(1));
    configuration.removeProject(0); // "last" now sits at the position the stop was given

    EXPECT_TRUE(waitUntil([&] { return !runsServerFor(served) && !isRunning(served); }));
    EXPECT_TRUE(project(last)->isRunning);
    EXPECT_EQ(project(last)->port, 4321);
}

// Another program named node, listening on loopback and not started by the launcher.
class OtherNodeListener final
{
public:
    explicit OtherNodeListener(quint16 port)
    {
        ProcessSpec plan;
        plan.executable = QStringLiteral("/usr/bin/env");
        plan.arguments = {
            QStringLiteral("node"), QStringLiteral("-e"),
            QStringLiteral("require('net').createServer((c) => c.end()).listen(%1, '127.0.0.1')").arg(port)};
        plan.newProcessGroup = true;
        QString error;
        m_child = systemRunner().start(plan, &error);
        m_ready = m_child && waitUntil([port] { return canConnect(kLoopback, port); });
    }
    ~OtherNodeListener()
    {
        if (m_child) {
            m_child->kill();
            m_child->waitForExit();
        }
    }
    OtherNodeListener(const OtherNodeListener&) = delete;
    OtherNodeListener& operator=(const OtherNodeListener&) = delete;

    bool ready() const { return m_ready; }
    qint64 pid() const { return m_child ? m_child->pid() : 0; }

private:
    std::shared_ptr<RunningChild> m_child;
    bool m_ready = false;
};

// What the menu's "Start Server" does: the port shows a few seconds later, and it is the
// server's own, not that of another node program. With the port known, a later run of the
// program (which did not start the server) can still stop it.
TEST_F(ProjectLauncherTest, AStartFindsItsServersPortSoALaterRunCanStopIt)
{
    const quint16 otherPort = freeLoopbackPort();
    OtherNodeListener otherNode(otherPort);
    ASSERT_TRUE(otherNode.ready());
    const quint16 port = freeLoopbackPort();
    ProjectFolder folder(port);
    configuration.setMonitoredPortRanges({{1, 2}});
    const QUuid id = appendProject(configuration, QStringLiteral("web"), folder.path());
    int detections = 0;
    QObject::connect(&launcher, &ProjectLauncher::portDetectionFinished, [&] { ++detections; });

    launcher.startProject(idAt(0));

    ASSERT_TRUE(waitUntil([&] { return project(id)->port.has_value(); }));
    EXPECT_EQ(project(id)->port, port);
    EXPECT_TRUE(project(id)->isRunning);
    EXPECT_EQ(configuration.monitoredPortRanges(), QList<PortRange>({{1, 2}, {port, port}}));
    EXPECT_EQ(detections, 1);

    ProcessMonitor nextMonitor{configuration, systemRunner(), systemTable(), logger};
    ProjectLauncher nextRun{configuration, nextMonitor, systemRunner(), systemTable(), logger};
    nextMonitor.refresh();
    ASSERT_TRUE(waitUntil([&] {
        const QList<ProcessInfo> listed = nextMonitor.currentProcesses();
        return std::any_of(listed.cbegin(), listed.cend(),
                           [&](const ProcessInfo& p) { return p.port == port; });
    }));

    nextRun.stopProject(idAt(0));

    EXPECT_FALSE(isRunning(id));
    EXPECT_TRUE(waitUntil([&] { return !canConnect(kLoopback, port) && !runsServerFor(id); }));
    EXPECT_FALSE(isRunning(id));
    EXPECT_TRUE(canConnect(kLoopback, otherPort));
    EXPECT_TRUE(dispatch::waitForWorkers(std::chrono::seconds(30)));
}

TEST_F(ProjectLauncherTest, DetectionChangesNothingWhenTheServerListensNowhere)
{
    const quint16 otherPort = freeLoopbackPort();
    OtherNodeListener otherNode(otherPort);
    ASSERT_TRUE(otherNode.ready());
    ProjectFolder folder;
    const QUuid id = appendProject(configuration, QStringLiteral("quiet"), folder.path());
    launcher.startProject(idAt(0));
    ASSERT_TRUE(waitUntil([&] { return runsServerFor(id) && folder.serverInfo().has_value(); }));
    const QList<PortRange> rangesBefore = configuration.monitoredPortRanges();
    const ProjectConfig before = *project(id);
    bool finished = false;

    detectProjectPort(configuration, systemRunner(), logger, id, launcher.serverProcesses(id),
                      [&] { finished = true; });

    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(configuration.monitoredPortRanges(), rangesBefore);
    EXPECT_EQ(*project(id), before);
}

// A dev script that is missing and a folder that is not there: whatever listens elsewhere
// under a server's name (here a real node program, on a monitored port) is never taken for
// either project, and "Stop Server" on them cannot reach it.
TEST_F(ProjectLauncherTest, FailedLaunchesNeverTakeAnotherProgramsPort)
{
    const quint16 otherPort = freeLoopbackPort();
    OtherNodeListener otherNode(otherPort);
    ASSERT_TRUE(otherNode.ready());
    configuration.setMonitoredPortRanges({{otherPort, otherPort}});
    ProjectFolder scriptless(0, ServerBehaviour::plain, std::nullopt);
    QTemporaryDir parent;
    const QUuid noScript = appendProject(configuration, QStringLiteral("scriptless"), scriptless.path());
    const QUuid ghost = appendProject(configuration, QStringLiteral("ghost"),
                                      parent.filePath(QStringLiteral("no-such-folder")));
    launcher.setTiming({.detectionDelay = std::chrono::milliseconds(0)});
    int detections = 0;
    int stops = 0;
    QObject::connect(&launcher, &ProjectLauncher::portDetectionFinished, [&] { ++detections; });
    QObject::connect(&launcher, &ProjectLauncher::stopFinished, [&] { ++stops; });

    launcher.startProject(idAt(0));
    launcher.startProject(idAt(1));
    // npm starts (and detection follows), then fails for want of the script.
    ASSERT_TRUE(waitUntil([&] {
        return log->hasRecordContaining(QStringLiteral("Failed to start project ghost")) && detections == 1 &&
               launcher.runningProjects().isEmpty();
    }));
    // Looked for again now that neither runs, as the add once did.
    launcher.scheduleDetection(noScript);
    launcher.scheduleDetection(ghost);
    ASSERT_TRUE(waitUntil([&] { return detections == 3; }));

    for (const QUuid& id : {noScript, ghost}) {
        EXPECT_FALSE(isRunning(id));
        EXPECT_FALSE(project(id)->port.has_value());
    }
    EXPECT_EQ(configuration.monitoredPortRanges(), QList<PortRange>({{otherPort, otherPort}}));

    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] {
        const QList<ProcessInfo> listed = monitor.currentProcesses();
        return std::any_of(listed.cbegin(), listed.cend(),
                           [&](const ProcessInfo& p) { return p.port == otherPort; });
    }));
    launcher.stopProject(idAt(0));
    launcher.stopProject(idAt(1));
    ASSERT_TRUE(waitUntil([&] { return stops == 2; }));
    // Any kill a stop had asked of the monitor would have run by now.
    ASSERT_TRUE(dispatch::waitForWorkers(std::chrono::seconds(30)));
    EXPECT_TRUE(canConnect(kLoopback, otherPort));
    EXPECT_TRUE(processAlive(otherNode.pid()));
}

// A project marked running by an earlier run: its server is not ours, so "Stop Server" and
// "Kill Port" free the port through the monitor's listing and termination.
struct PortPathCase
{
    const char* name;
    void (ProjectLauncher::*command)(const QUuid&);
    bool marksStopped;
};

void PrintTo(const PortPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProjectPortPath : public ProjectLauncherTest, public ::testing::WithParamInterface<PortPathCase>
{};

TEST_P(ProjectPortPath, EndsTheMonitoredListenerOnTheProjectsPort)
{
    const quint16 port = freeLoopbackPort();
    testsupport::StartedListener listener(port);
    ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
    configuration.setMonitoredPortRanges({{port, port}});
    const QUuid id =
        appendProject(configuration, QStringLiteral("earlier"), QStringLiteral("/tmp"), true, port);
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] {
        const QList<ProcessInfo> listed = monitor.currentProcesses();
        return std::any_of(listed.cbegin(), listed.cend(),
                           [&](const ProcessInfo& p) { return p.port == port; });
    }));

    (launcher.*GetParam().command)(idAt(0));

    EXPECT_EQ(isRunning(id), !GetParam().marksStopped);
    EXPECT_EQ(project(id)->port.has_value(), !GetParam().marksStopped);
    EXPECT_TRUE(waitUntil([&] { return !canConnect(kLoopback, port); }));
    EXPECT_TRUE(launcher.runningProjects().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ProjectPortPath,
    ::testing::Values(PortPathCase{"StopServer", &ProjectLauncher::stopProject, true},
                      PortPathCase{"KillPort", &ProjectLauncher::killProjectPort, false}),
    [](const ::testing::TestParamInfo<PortPathCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectLauncherTest, IdsOfNoConfiguredProjectDoNothing)
{
    appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp"), true, 3000);
    const QList<ProjectConfig> before = configuration.projects();

    for (const QUuid& id : {QUuid(), QUuid::createUuid()}) {
        launcher.startProject(id);
        launcher.stopProject(id);
        launcher.killProjectPort(id);
    }

    EXPECT_EQ(configuration.projects(), before);
    EXPECT_TRUE(log->records().isEmpty());
    EXPECT_TRUE(runner.runs().isEmpty());
}

// The test process stands in for the tray program, which makes itself the subreaper of
// what its servers detach. Set before the fixture's launcher exists, restored after it is
// gone, so no other test runs as a subreaper.
class AsSubreaper
{
protected:
    AsSubreaper()
        : m_was(isChildSubreaper())
        , m_set(setChildSubreaper(true))
    {}
    ~AsSubreaper()
    {
        reapAdoptedChildren();
        setChildSubreaper(m_was);
    }
    AsSubreaper(const AsSubreaper&) = delete;
    AsSubreaper& operator=(const AsSubreaper&) = delete;

    bool subreaperSet() const { return m_set; }

private:
    bool m_was;
    bool m_set;
};

// Processes that live and carry the marker of the project's launches in their environment.
QList<qint64> liveProcessesMarked(const QString& marker)
{
    const QByteArray value = marker.section(u'=', 1).toUtf8();
    QList<qint64> marked;
    for (const ListedProcess& process : systemTable().processes()) {
        if (!process.status.ended() &&
            systemTable().environmentValue(process.pid, ServerProcesses::markerName) == value)
            marked.append(process.pid);
    }
    return marked;
}

// Whether pid is a child of ours that ended and was never reaped.
bool isOurZombie(qint64 pid)
{
    const std::optional<ProcessStatus> status = systemTable().status(pid);
    return status && status->ended() && status->parent == qint64(::getpid());
}

struct DetachCase
{
    const char* name;
    const char* devScript;
    ServerBehaviour behaviour;
};

void PrintTo(const DetachCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopLeavesNothingBehind : protected AsSubreaper,
                                public ProjectLauncherTest,
                                public ::testing::WithParamInterface<DetachCase>
{};

TEST_P(StopLeavesNothingBehind, EndsWhatTheServerDetached)
{
    ASSERT_TRUE(subreaperSet());
    const quint16 port = freeLoopbackPort();
    quint16 helperPort = freeLoopbackPort();
    while (helperPort == port)
        helperPort = freeLoopbackPort();
    ProjectFolder folder(port, GetParam().behaviour, QString::fromLatin1(GetParam().devScript), helperPort);
    const QUuid id = appendProject(configuration, QStringLiteral("detaching"), folder.path());
    launcher.startProject(idAt(0));
    ASSERT_TRUE(waitUntil([&] {
        return canConnect(kLoopback, port) && canConnect(kLoopback, helperPort) && runsServerFor(id) &&
               folder.serverInfo() && folder.helperInfo();
    }));
    const qint64 npmPid = serverOf(id)->pid();
    const qint64 serverPid = folder.serverInfo()->pid;
    const qint64 helperPid = folder.helperInfo()->pid;
    // The helper really left the server's process group: ending the group alone misses it.
    EXPECT_NE(::getpgid(pid_t(helperPid)), pid_t(npmPid));
    const QString marker = launcher.serverProcesses(id)->marker();
    ASSERT_TRUE(liveProcessesMarked(marker).contains(helperPid));

    launcher.stopProject(idAt(0));

    EXPECT_TRUE(waitUntil([&] {
        return !canConnect(kLoopback, port) && !canConnect(kLoopback, helperPort) && !runsServerFor(id) &&
               !isRunning(id);
    }));
    EXPECT_TRUE(waitUntil([&] {
        return !processAlive(npmPid) && !processAlive(serverPid) && !processAlive(helperPid) &&
               liveProcessesMarked(marker).isEmpty();
    }));
    // What we adopted is reaped, not left as a zombie of ours.
    EXPECT_TRUE(waitUntil([&] { return !isOurZombie(helperPid) && !isOurZombie(serverPid); }));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, StopLeavesNothingBehind,
    ::testing::Values(DetachCase{"SetsidInTheBackground", "setsid node helper.js & node server.js",
                                 ServerBehaviour::plain},
                      // setsid -f forks and its parent exits at once: the helper is an orphan before
                      // anything can see whose it is, and deaf to SIGTERM besides.
                      DetachCase{"SetsidForkedIgnoringSigterm", "setsid -f node helper.js; node server.js",
                                 ServerBehaviour::ignoresSigterm}),
    [](const ::testing::TestParamInfo<DetachCase>& info) { return std::string(info.param.name); });

TEST(ProjectLaunchSpec, PackageManagerWordsAfterEnv)
{
    const QList<std::pair<PackageManager, QStringList>> cases{
        {PackageManager::npm, {"npm", "run", "dev"}},
        {PackageManager::yarn, {"yarn", "dev"}},
        {PackageManager::pnpm, {"pnpm", "dev"}},
        {PackageManager::bun, {"bun", "dev"}},
    };
    for (const auto& [manager, words] : cases) {
        ProjectConfig project;
        project.path = QStringLiteral("/srv/app");
        project.packageManager = manager;
        const ProcessSpec plan = projectLaunchSpec(project);
        EXPECT_EQ(plan.executable, QStringLiteral("/usr/bin/env"));
        EXPECT_EQ(plan.arguments, words);
        EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/local/bin:/opt/homebrew/bin:"));
        EXPECT_EQ(plan.workingDirectory, QStringLiteral("/srv/app"));
    }
}

} // namespace
