// SPDX-License-Identifier: MIT
// The scans and kills against the real tools: lsof on listeners started here, /bin/kill and
// /bin/ps on real children, and a fake docker client, since no Docker engine runs on the
// test machines.
#include "MonitorTestSupport.h"
#include "support/FakeEngine.h"
#include "support/MemorySettingsStore.h"
#include "support/RecordingLogSink.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "monitor/DockerEndpoint.h"
#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"
#include "monitor/MonitorCallbacks.h"
#include "monitor/ProcessMonitor.h"
#include "monitor/Termination.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "platform/SocketTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <future>
#include <thread>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::StartedListener;

namespace {

// lsof prints at most nine characters of a command name; the process's own name is longer.
const QString lsofListenerName = QStringLiteral("test_list");
const QString listenerName = QStringLiteral("test_listener");

StartedListener::Options on(const char* address, bool ignoreTerm = false)
{
    StartedListener::Options options;
    options.address = QString::fromLatin1(address);
    options.ignoreTerm = ignoreTerm;
    return options;
}

QList<ProcessInfo> withPid(const QList<ProcessInfo>& records, qint64 pid)
{
    QList<ProcessInfo> found;
    for (const ProcessInfo& record : records) {
        if (record.pid == pid)
            found.append(record);
    }
    return found;
}

// One refresh of the monitor, once it has published: what it lists then.
QList<ProcessInfo> refreshedOnce(ProcessMonitor& monitor)
{
    int published = 0;
    MonitorCallbacks callbacks;
    callbacks.updated = [&] { ++published; };
    monitor.setDelegate(&callbacks);
    monitor.refresh();
    EXPECT_TRUE(testsupport::waitUntil([&] { return published == 1; }));
    monitor.setDelegate(nullptr);
    return monitor.currentProcesses();
}

// A monitor with real lsof over the given ranges, a log of its own and no docker client but
// the one a test names, refreshed one cycle at a time.
struct RealMonitor
{
    Configuration configuration{std::make_shared<MemorySettingsStore>()};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    Logger logger{log};
    RecordingRunner runner{systemRunner()};
    ProcessMonitor monitor{configuration, runner, systemTable(), logger};

    explicit RealMonitor(const QList<PortRange>& ranges,
                         const QString& dockerPath = QStringLiteral("/nonexistent:"))
    {
        configuration.setMonitoredPortRanges(ranges);
        ProcessMonitor::ToolPaths paths = ProcessMonitor::defaultToolPaths();
        paths.docker = dockerPath;
        monitor.setToolPaths(paths);
    }

    QList<ProcessInfo> cycle() { return refreshedOnce(monitor); }

    qsizetype lsofRuns() const
    {
        const QList<ProcessSpec> runs = runner.runs();
        return std::count_if(runs.cbegin(), runs.cend(),
                             [](const ProcessSpec& p) { return p.name == "lsof"; });
    }
};

} // namespace

TEST(RealLsof, PerPortScanFindsIpv4AndIpv6Listeners)
{
    const quint16 port = testsupport::freeLoopbackPort();
    StartedListener v4(port, on("127.0.0.1"));
    StartedListener v6(port, on("::1"));
    ASSERT_TRUE(v4.ready()) << v4.error().toStdString();
    ASSERT_TRUE(v6.ready()) << v6.error().toStdString();

    const ScanResult result = scanListeningPorts(systemRunner(), {{port, port}}, 20s);
    ASSERT_FALSE(result.error);
    const QString portText = QString::number(port);
    EXPECT_THAT(monitortest::summaries(result.processes),
                testing::UnorderedElementsAre(
                    testing::AllOf(testing::StartsWith(QStringLiteral("%1 %2 %3 TCP | ")
                                                           .arg(lsofListenerName)
                                                           .arg(v4.pid())
                                                           .arg(port)
                                                           .toStdString()),
                                   testing::HasSubstr(" 127.0.0.1:" + portText.toStdString())),
                    testing::AllOf(testing::StartsWith(QStringLiteral("%1 %2 %3 TCP | ")
                                                           .arg(lsofListenerName)
                                                           .arg(v6.pid())
                                                           .arg(port)
                                                           .toStdString()),
                                   testing::HasSubstr(" [::1]:" + portText.toStdString()))));
}

TEST(RealLsof, MonitorListsOnlyListenersInsideTheRanges)
{
    const quint16 inside = testsupport::freeLoopbackPort();
    quint16 outside = testsupport::freeLoopbackPort();
    while (outside >= inside && outside <= inside + 150)
        outside = testsupport::freeLoopbackPort();
    StartedListener in(inside, on("127.0.0.1"));
    StartedListener out(outside, on("::1"));
    ASSERT_TRUE(in.ready()) << in.error().toStdString();
    ASSERT_TRUE(out.ready()) << out.error().toStdString();

    const struct
    {
        const char* what;
        PortRange range;
    } cases[] = {
        {"the one port", {inside, inside}},
        {"101 ports", {inside, qint64(inside) + 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = std::make_shared<MemorySettingsStore>();
        Configuration configuration(store);
        configuration.setMonitoredPortRanges({c.range});
        Logger logger(std::make_shared<RecordingLogSink>());
        ProcessMonitor monitor(configuration, systemRunner(), systemTable(), logger);
        // The real docker client finds no engine here and contributes nothing.
        const QList<ProcessInfo> listed = refreshedOnce(monitor);
        EXPECT_THAT(
            monitortest::summaries(withPid(listed, in.pid())),
            ElementsAre(testing::StartsWith(
                QStringLiteral("%1 %2 %3 TCP").arg(listenerName).arg(in.pid()).arg(inside).toStdString())))
            << c.what;
        EXPECT_THAT(withPid(listed, out.pid()), IsEmpty()) << c.what;
        EXPECT_TRUE(dispatch::waitForWorkers(30s));
    }
}

TEST(RealKill, TermThenKillOnlyForAProcessThatStays)
{
    const struct
    {
        const char* what;
        bool ignoreTerm;
        int exitStatus;
        QList<QStringList> tools;
    } cases[] = {
        // The signals go to the pinned process itself: only ps runs as a child.
        {"exits on TERM: nothing more", false, 128 + SIGTERM, {}},
        {"ignores TERM: ps and KILL after the grace", true, 128 + SIGKILL, {{"/bin/ps", "-p"}}},
    };
    for (const auto& c : cases) {
        StartedListener listener(testsupport::freeLoopbackPort(), on("127.0.0.1", c.ignoreTerm));
        ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
        RunningChild* child = listener.child();
        // Reap the listener the moment it ends, as its parent would.
        std::future<int> exited = std::async(std::launch::async, [child] { return child->waitForExit(); });
        const ProcessTable& table = systemTable();
        const quint64 started = table.status(listener.pid()).value_or(ProcessStatus{}).startTime;
        ASSERT_GT(started, 0u);

        RecordingRunner runner(systemRunner());
        const StepResult result =
            killPid(runner, table, listener.pid(), started, listener.port(), KillTiming{2000ms, 1000ms, 5s});
        EXPECT_TRUE(result.ok) << c.what << ": " << result.error.toStdString();

        QList<QStringList> tools;
        for (QStringList line : runner.commandLines()) {
            EXPECT_EQ(line.takeLast(), QString::number(listener.pid())) << c.what;
            tools.append(line);
        }
        EXPECT_EQ(tools, c.tools) << c.what;
        ASSERT_EQ(exited.wait_for(30s), std::future_status::ready) << c.what;
        EXPECT_EQ(exited.get(), c.exitStatus) << c.what;
    }
}

// The pid of a listed process may be reused before the kill: a live process whose start time
// differs from the listed one is left alone, and so is a process that has ended.
TEST(RealKill, ARecycledOrEndedPidIsNeverSignalled)
{
    StartedListener listener(testsupport::freeLoopbackPort(), on("127.0.0.1"));
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    const ProcessTable& table = systemTable();
    const quint64 started = table.status(listener.pid()).value_or(ProcessStatus{}).startTime;
    RecordingRunner runner(systemRunner());
    const StepResult other =
        killPid(runner, table, listener.pid(), started + 1, listener.port(), KillTiming{2000ms, 1000ms, 5s});
    EXPECT_TRUE(other.ok);
    EXPECT_THAT(runner.runs(), IsEmpty());
    EXPECT_TRUE(testsupport::processAlive(listener.pid()));

    ProcessSpec quick;
    quick.executable = QStringLiteral("/bin/true");
    QString error;
    const std::shared_ptr<RunningChild> ended = systemRunner().start(quick, &error);
    ASSERT_TRUE(ended) << qPrintable(error);
    const qint64 pid = ended->pid();
    ended->waitForExit();
    const StepResult gone = killPid(runner, table, pid, 0, listener.port(), KillTiming{2000ms, 1000ms, 5s});
    EXPECT_TRUE(gone.ok);
    EXPECT_THAT(runner.runs(), IsEmpty());
}

// Only the process that holds the socket is signalled: one that never listened there, with
// its true start time, is left alone, and so is a listener asked about another port.
TEST(RealKill, AProcessThatDoesNotHoldThePortIsNeverSignalled)
{
    StartedListener listener(testsupport::freeLoopbackPort(), on("127.0.0.1"));
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    StartedListener other(testsupport::freeLoopbackPort(), on("127.0.0.1"));
    ASSERT_TRUE(other.ready()) << other.error().toStdString();
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sleep");
    plan.arguments = {QStringLiteral("1000")};
    QString error;
    const std::shared_ptr<RunningChild> sleeper = systemRunner().start(plan, &error);
    ASSERT_TRUE(sleeper) << qPrintable(error);
    const ProcessTable& table = systemTable();

    const QList<std::pair<qint64, quint16>> notHolding{{sleeper->pid(), listener.port()},
                                                       {other.pid(), listener.port()}};
    for (const auto& [pid, port] : notHolding) {
        const quint64 started = table.status(pid).value_or(ProcessStatus{}).startTime;
        ASSERT_GT(started, 0u);
        RecordingRunner runner(systemRunner());
        const StepResult result = killPid(runner, table, pid, started, port, KillTiming{2000ms, 1000ms, 5s});
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.note, QStringLiteral("no longer listening"));
        EXPECT_THAT(runner.runs(), IsEmpty());
        EXPECT_TRUE(testsupport::processAlive(pid));
    }
    EXPECT_TRUE(testsupport::processAlive(listener.pid()));
    sleeper->kill();
    sleeper->waitForExit();
}

// A parent that starts its listener again: the kill succeeds, and the tray's log says the port
// is listening again, by which process.
TEST(RealKill, APortThatListensAgainIsLogged)
{
    const quint16 port = testsupport::freeLoopbackPort();
    const monitortest::RespawningListener supervised(port);
    const qint64 first = supervised.listener();
    ASSERT_NE(first, 0);
    RealMonitor watched({{port, port}});
    const QList<ProcessInfo> listed = watched.cycle();
    ASSERT_EQ(listed.size(), 1);

    QString note;
    bool finished = false;
    MonitorCallbacks callbacks;
    callbacks.terminationFinished = [&](const ProcessInfo&, bool ok, const QString&, const QString& said) {
        finished = ok;
        note = said;
    };
    watched.monitor.setDelegate(&callbacks);
    watched.monitor.terminateProcess(listed.first());
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }));
    const qint64 again = supervised.listener(first);
    ASSERT_NE(again, 0);
    const QString expected = QStringLiteral("port %1 is listening again (PID %2)").arg(port).arg(again);
    EXPECT_EQ(note, expected);
    EXPECT_THAT(
        watched.log->recordStrings(LogLevel::warning),
        ElementsAre(testing::HasSubstr(
            QStringLiteral("Ended test_listener (PID: %1, Port: %2): ").arg(first).arg(port).toStdString() +
            expected.toStdString())));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}

// Signals to another user's process are refused: the kill is a failure in plain words and
// the process stays. Needs root, to run the kill as an unprivileged user.
TEST(RealKill, AProcessWeMayNotSignalIsAFailure)
{
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root and setpriv to kill as another user";
    StartedListener listener(testsupport::freeLoopbackPort(), on("127.0.0.1"));
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    const quint64 started = systemTable().status(listener.pid()).value_or(ProcessStatus{}).startTime;

    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/setpriv");
    plan.arguments = {QStringLiteral("--reuid=65534"),  QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), qEnvironmentVariable("TARNWICK_TEST_KILLPID"),
                      QString::number(listener.pid()),  QString::number(started),
                      QString::number(listener.port())};
    plan.captureOutput = true;
    plan.captureError = true;
    plan.deadline = 60s;
    const ProcessResult run = systemRunner().run(plan);
    ASSERT_TRUE(run.completed()) << qPrintable(run.error);
    EXPECT_EQ(run.exitStatus, 1) << run.errorOutput.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.output).trimmed(), QStringLiteral("failed: Operation not permitted"));
    EXPECT_TRUE(testsupport::processAlive(listener.pid()));
}

TEST(FakeDocker, ScanAndStopThroughARealChild)
{
    // A fake client of our own, first on the search path, since no Docker engine runs here.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    QFile::copy(QDir::cleanPath(qEnvironmentVariable("TARNWICK_TEST_DATA") +
                                QStringLiteral("/core/monitor/data/docker-ps-table.txt")),
                state.filePath(QStringLiteral("ps.txt")));
    QFile running(state.filePath(QStringLiteral("running")));
    ASSERT_TRUE(running.open(QIODevice::WriteOnly));
    running.write("web\n");
    running.close();
    testsupport::ScopedEnvironmentVariable stateDir("FAKE_DOCKER_DIR", state.path().toLocal8Bit());
    const QString prefix =
        QDir::cleanPath(qEnvironmentVariable("TARNWICK_TEST_DATA") + QStringLiteral("/support/fake-docker")) +
        u':';

    // The fake answers only the exact format text, so this also checks it arrives verbatim.
    const DockerScan scan = scanDockerContainers(systemRunner(), 10s, prefix);
    const QList<ProcessInfo> found = scan.containers;
    EXPECT_THAT(monitortest::summaries(found), ElementsAre("docker web 0 3000 TCP | Docker: abc123def456",
                                                           "docker db 0 8080 TCP | Docker: fff999aaa000",
                                                           "docker db 0 15432 TCP | Docker: fff999aaa000"));

    ASSERT_EQ(found.size(), 3);
    const StepResult stopped = stopDockerContainer(systemRunner(), found[0], 30s, prefix);
    EXPECT_TRUE(stopped.ok) << stopped.error.toStdString();
    const StepResult refused = stopDockerContainer(systemRunner(), found[1], 30s, prefix);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("Failed to stop Docker container: db"));

    QFile calls(state.filePath(QStringLiteral("calls")));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(calls.readAll()).split(u'\n'),
              QStringList({"ps", "--format", R"(table {{.ID}}\t{{.Names}}\t{{.Ports}})", "--", "stop", "web",
                           "--", "stop", "db", "--", ""}));
}

// A docker client that never answers (a stopped daemon socket, a hung context), first on the
// tools' path: the real listener still shows in the first cycle, once docker ps has used up
// its deadline, and the failure is logged.
TEST(FakeDocker, AHungClientStillLetsRealListenersShow)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    ASSERT_TRUE(testsupport::writeScript(
        tools.filePath(QStringLiteral("docker")),
        "#!/bin/sh\n# A docker client that never answers.\nexec /bin/sleep 100000\n"));

    StartedListener listener(testsupport::freeLoopbackPort(), on("127.0.0.1"));
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    RealMonitor watched({{listener.port(), listener.port()}}, tools.path() + u':');
    ProcessMonitor::Timing timing;
    timing.dockerPsDeadline = 500ms;
    watched.monitor.setTiming(timing);
    // An endpoint only the client reaches (tcp://, ssh://): the fake client is asked.
    watched.monitor.setDockerEndpoint([] { return DockerEndpoint{}; });

    EXPECT_THAT(monitortest::summaries(watched.cycle()),
                ElementsAre(testing::StartsWith(QStringLiteral("%1 %2 %3 TCP")
                                                    .arg(listenerName)
                                                    .arg(listener.pid())
                                                    .arg(listener.port())
                                                    .toStdString())));
    EXPECT_THAT(watched.log->recordStrings(LogLevel::warning),
                ElementsAre(testing::HasSubstr("docker ps did not answer within 0.5 s")));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}

namespace {

// The pids of the live processes whose parent is `parent`.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong();
        const std::optional<ProcessStatus> status = systemTable().status(pid);
        if (pid > 0 && status && status->parent == parent && !status->ended())
            children.append(pid);
    }
    return children;
}

} // namespace

// lsof is dear where many files are open; the kernel's socket table is cheap. A cycle reuses
// the last lsof result while the watched listening sockets and the listed processes are the
// same and it is young enough, and runs lsof again as soon as any of them changes.
TEST(RealLsof, ACycleRunsLsofOnlyWhenSomethingChanged)
{
    StartedListener::Options forking = on("127.0.0.1");
    forking.forkChild = true;
    StartedListener first(testsupport::freeLoopbackPort(), forking);
    ASSERT_TRUE(first.ready()) << first.error().toStdString();
    const quint16 secondPort = testsupport::freeLoopbackPort();

    RealMonitor watched({{first.port(), first.port()}, {secondPort, secondPort}});
    const auto lsofRuns = [&watched] { return watched.lsofRuns(); };
    const auto cycle = [&watched] {
        QList<qint64> pids;
        for (const ProcessInfo& entry : watched.cycle())
            pids.append(entry.pid);
        std::sort(pids.begin(), pids.end());
        return pids;
    };
    const QList<qint64> forked = childrenOf(first.pid());
    ASSERT_EQ(forked.size(), 1);
    const QList<qint64> both = first.pid() < forked[0] ? QList<qint64>{first.pid(), forked[0]}
                                                       : QList<qint64>{forked[0], first.pid()};
    EXPECT_EQ(cycle(), both);
    EXPECT_EQ(lsofRuns(), 1);
    EXPECT_EQ(cycle(), both); // nothing changed: the last listing holds
    EXPECT_EQ(lsofRuns(), 1);

    {
        StartedListener second(secondPort, on("127.0.0.1"));
        ASSERT_TRUE(second.ready()) << second.error().toStdString();
        EXPECT_THAT(cycle(), testing::Contains(second.pid())); // a new listener
        EXPECT_EQ(lsofRuns(), 2);
    }
    EXPECT_EQ(cycle(), both); // a closed one
    EXPECT_EQ(lsofRuns(), 3);

    // The listener ends while its child keeps the socket open: the sockets are the same, but a
    // listed process is gone.
    ::kill(pid_t(first.pid()), SIGKILL);
    first.child()->waitForExit();
    EXPECT_EQ(cycle(), QList<qint64>{forked[0]});
    EXPECT_EQ(lsofRuns(), 4);

    // Old enough, a listing is taken afresh even when nothing changed.
    ProcessMonitor::Timing timing;
    timing.lsofReuseLimit = 200ms;
    watched.monitor.setTiming(timing);
    EXPECT_EQ(cycle(), QList<qint64>{forked[0]});
    EXPECT_EQ(lsofRuns(), 4);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(cycle(), QList<qint64>{forked[0]});
    EXPECT_EQ(lsofRuns(), 5);

    ::kill(pid_t(forked[0]), SIGKILL);
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}

// lsof reads only the processes that hold the watched sockets, found in /proc beforehand, and
// lists what it lists when it reads every process: a forked child sharing the socket too.
TEST(RealLsof, ReadsOnlyTheHoldersOfTheWatchedSockets)
{
    StartedListener::Options forking = on("127.0.0.1");
    forking.forkChild = true;
    StartedListener watchedListener(testsupport::freeLoopbackPort(), forking);
    ASSERT_TRUE(watchedListener.ready()) << watchedListener.error().toStdString();
    StartedListener elsewhere(testsupport::freeLoopbackPort(), on("127.0.0.1"));
    ASSERT_TRUE(elsewhere.ready()) << elsewhere.error().toStdString();
    const QList<qint64> forked = childrenOf(watchedListener.pid());
    ASSERT_EQ(forked.size(), 1);
    QList<qint64> holders{watchedListener.pid(), forked[0]};
    std::sort(holders.begin(), holders.end());

    const std::optional<QList<ListeningSocket>> sockets = listeningTcpSockets();
    ASSERT_TRUE(sockets);
    const auto inodeOn = [&](qint64 port) {
        const auto found = std::find_if(sockets->cbegin(), sockets->cend(),
                                        [port](const ListeningSocket& s) { return s.port == port; });
        return found == sockets->cend() ? quint64(0) : found->inode;
    };
    const quint64 watchedInode = inodeOn(watchedListener.port());
    ASSERT_NE(watchedInode, 0U);
    EXPECT_EQ(systemTable().socketHolders({watchedInode}), holders);
    EXPECT_EQ(systemTable().socketHolders({inodeOn(elsewhere.port())}), QList<qint64>{elsewhere.pid()});
    EXPECT_EQ(systemTable().socketHolders({}), QList<qint64>{});

    // The first run reads every process; the next ones (the listing too old to reuse here) the
    // holders alone, and find the same.
    const QList<PortRange> ranges{{watchedListener.port(), watchedListener.port()}};
    RealMonitor watched(ranges);
    ProcessMonitor::Timing timing;
    timing.lsofReuseLimit = 0ms;
    watched.monitor.setTiming(timing);
    QStringList pids;
    for (const qint64 pid : holders)
        pids << QString::number(pid);
    for (int run = 1; run <= 2; ++run) {
        QList<qint64> listed;
        for (const ProcessInfo& entry : watched.cycle())
            listed.append(entry.pid);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, holders) << run;
        ASSERT_EQ(watched.lsofRuns(), run);
        EXPECT_EQ(watched.runner.runs().constLast().arguments.contains(pids.join(u',')), run == 2) << run;
    }

    // The same records as lsof over every process.
    const ScanResult everyProcess = scanListeningPorts(systemRunner(), ranges, 20s);
    ASSERT_FALSE(everyProcess.error);
    const ScanResult holdersOnly =
        scanListeningPorts(systemRunner(), ranges, 20s, QString(lsofPathPrefix), holders);
    ASSERT_FALSE(holdersOnly.error);
    const auto lines = [](const QList<ProcessInfo>& records) {
        QStringList shown;
        for (const ProcessInfo& r : records)
            shown << QStringLiteral("%1 %2 %3 %4").arg(r.name).arg(r.pid).arg(r.port).arg(r.command);
        return shown;
    };
    EXPECT_EQ(lines(holdersOnly.processes), lines(everyProcess.processes));
    EXPECT_EQ(holdersOnly.processes.size(), 2);

    ::kill(pid_t(forked[0]), SIGKILL);
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}

// A rootless podman container's published port is held by podman's forwarder, rootlessport,
// as docker-proxy holds dockerd's: beside the engine's record of the container it is no second
// row. The forwarder is the test listener run under that name, and the engine our own on a
// unix socket: RealEngineTest runs podman's service as root, with no forwarder.
TEST(RealLsof, PodmansForwarderGivesWayToItsContainer)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    StartedListener::Options options = on("127.0.0.1");
    options.program = folder.filePath(QStringLiteral("rootlessport"));
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("TARNWICK_TEST_LISTENER"), options.program));
    StartedListener forwarding(testsupport::freeLoopbackPort(), options);
    ASSERT_TRUE(forwarding.ready()) << forwarding.error().toStdString();
    StartedListener unpublished(testsupport::freeLoopbackPort(), options);
    ASSERT_TRUE(unpublished.ready()) << unpublished.error().toStdString();

    const QString socket = folder.filePath(QStringLiteral("podman.sock"));
    FakeEngine engine(socket, FakeEngine::Behaviour::serve);
    ASSERT_TRUE(engine.listening());
    engine.setContainers(
        R"([{"Id":"0123456789abcdef","Names":["/web"],"Ports":[{"IP":"127.0.0.1","PrivatePort":80,"PublicPort":)" +
        QByteArray::number(forwarding.port()) + R"(,"Type":"tcp"}]}])");
    RealMonitor watched({{forwarding.port(), forwarding.port()}, {unpublished.port(), unpublished.port()}});
    watched.monitor.setDockerEndpoint([socket] {
        return DockerEndpoint{DockerEndpoint::Kind::engineSocket, {socket}, {}};
    });

    std::vector<std::string> rows;
    for (const ProcessInfo& entry : watched.cycle())
        rows.push_back(entry.name.toStdString() + ':' + std::to_string(entry.port));
    EXPECT_THAT(rows, testing::UnorderedElementsAre("web:" + std::to_string(forwarding.port()),
                                                    "rootlessport:" + std::to_string(unpublished.port())));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}

// What a listener tells about itself is read with the lsof listing and kept with it: a cycle
// that reuses the listing still carries it, and matches a project configured meanwhile.
TEST(RealLsof, DetailsComeWithAReusedListing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("site"));
    ASSERT_TRUE(QDir().mkpath(folder));
    StartedListener::Options options = on("127.0.0.1");
    options.workingDirectory = folder;
    StartedListener listener(testsupport::freeLoopbackPort(), options);
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();

    RealMonitor watched({{listener.port(), listener.port()}});
    const auto cycle = [&watched] {
        const QList<ProcessInfo> listed = watched.cycle();
        return listed.isEmpty() ? ProcessInfo{} : listed.first();
    };

    const QString commandLine = qEnvironmentVariable("TARNWICK_TEST_LISTENER") +
                                QStringLiteral(" 127.0.0.1 ") + QString::number(listener.port());
    const QString canonical = QDir(folder).canonicalPath();
    ProcessInfo entry = cycle();
    EXPECT_EQ(entry.pid, listener.pid());
    EXPECT_EQ(entry.commandLine, commandLine);
    EXPECT_EQ(entry.workingFolder, canonical);
    EXPECT_FALSE(entry.user.isEmpty());
    EXPECT_FALSE(entry.otherUser);
    EXPECT_EQ(entry.project, QString());

    ProjectConfig site;
    site.name = QStringLiteral("site");
    site.path = folder;
    watched.configuration.setProjects({site});
    entry = cycle();
    EXPECT_EQ(watched.lsofRuns(), 1); // the second cycle reused the listing
    EXPECT_EQ(entry.commandLine, commandLine);
    EXPECT_EQ(entry.workingFolder, canonical);
    EXPECT_EQ(entry.project, QStringLiteral("site"));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}

// Run as nobody, the reading sees another user's command line and owner but not its folder:
// the lines that could be read, and no others. Needs root, to read as another user.
TEST(RealDetails, AnUnprivilegedReaderGetsWhatItMayRead)
{
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root and setpriv to read as the user nobody";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    StartedListener::Options options = on("127.0.0.1");
    options.workingDirectory = folder.path();
    StartedListener listener(testsupport::freeLoopbackPort(), options);
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    const QString command = QStringLiteral("Command: ") + qEnvironmentVariable("TARNWICK_TEST_LISTENER") +
                            QStringLiteral(" 127.0.0.1 ") + QString::number(listener.port());

    const auto details = [&](const QStringList& asUser) {
        ProcessSpec plan;
        plan.executable = asUser.isEmpty() ? qEnvironmentVariable("TARNWICK_TEST_DETAILS")
                                           : QStringLiteral("/usr/bin/setpriv");
        plan.arguments = asUser;
        if (!asUser.isEmpty())
            plan.arguments.append(qEnvironmentVariable("TARNWICK_TEST_DETAILS"));
        plan.arguments.append(QString::number(listener.pid()));
        plan.captureOutput = true;
        plan.deadline = 60s;
        const ProcessResult run = systemRunner().run(plan);
        EXPECT_TRUE(run.completed() && run.exitStatus == 0) << qPrintable(run.error);
        return QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    };
    EXPECT_THAT(details({}),
                ElementsAre(command, QStringLiteral("Folder: ") + QDir(folder.path()).canonicalPath()));
    EXPECT_THAT(details({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups")}),
                ElementsAre(command, QStringLiteral("User: root")));
}
