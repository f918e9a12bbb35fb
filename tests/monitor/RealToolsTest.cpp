// SPDX-License-Identifier: MIT
// The scans and kills against the real tools: lsof on listeners started here, /bin/kill and
// /bin/ps on real children, and a fake docker client, since no Docker engine runs on the
// test machines.
#include "MonitorTestSupport.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"
#include "monitor/ProcessMonitor.h"
#include "monitor/Termination.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <future>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::StartedListener;

namespace {

// lsof prints at most nine characters of a command name.
const QString listenerName = QStringLiteral("test_list");

// Runs the port scans and the kill sequence against the real system tools instead of canned
// output. Listeners started by StartedListener are found by lsof, real children are signalled
// through /bin/kill and checked with /bin/ps, and a fake docker script placed first on the search
// path stands in for the Docker client. Each listener binds a port from freeLoopbackPort, and
// other programs may listen nearby, so results are picked out by the listeners' pids rather than
// assumed to be the whole scan. The monitor test waits for the dispatch workers after each case
// before that case's monitor and configuration go out of scope.
StartedListener::Options on(const char* address, bool ignoreTerm = false)
{
    StartedListener::Options options;
    options.address = QString::fromLatin1(address);
    options.ignoreTerm = ignoreTerm;
    return options;
}

// Keeps, in their original order, the records whose pid equals the given one; an empty result
// means the scan did not report that process at all.
QList<ProcessInfo> withPid(const QList<ProcessInfo>& records, qint64 pid)
{
    QList<ProcessInfo> found;
    for (const ProcessInfo& record : records) {
        if (record.pid == pid)
            found.append(record);
    }
    return found;
}

} // namespace

TEST(RealLsof, PerPortScanFindsIpv4AndIpv6Listeners)
{
    // Both listeners use the same port number, one on IPv4 loopback and one on IPv6 loopback;
    // these are distinct sockets, so the one port holds both.
    const quint16 port = testsupport::freeLoopbackPort();
    StartedListener v4(port, on("127.0.0.1"));
    StartedListener v6(port, on("::1"));
    ASSERT_TRUE(v4.ready()) << v4.error().toStdString();
    ASSERT_TRUE(v6.ready()) << v6.error().toStdString();

    // The one-port range {port, port} takes the per-port lsof path. The result must hold one
    // record for each listener, told apart by pid and by the address after the bar, with the IPv6
    // address in brackets.
    const ScanResult result = scanListeningPorts(ProcessRunner::system(), {{port, port}});
    ASSERT_FALSE(result.error);
    const QString portText = QString::number(port);
    EXPECT_THAT(monitortest::summaries(result.processes),
                testing::UnorderedElementsAre(
                    testing::AllOf(testing::StartsWith(QStringLiteral("%1 %2 %3 TCP | ")
                                                           .arg(listenerName)
                                                           .arg(v4.pid())
                                                           .arg(port)
                                                           .toStdString()),
                                   testing::HasSubstr(" 127.0.0.1:" + portText.toStdString())),
                    testing::AllOf(testing::StartsWith(QStringLiteral("%1 %2 %3 TCP | ")
                                                           .arg(listenerName)
                                                           .arg(v6.pid())
                                                           .arg(port)
                                                           .toStdString()),
                                   testing::HasSubstr(" [::1]:" + portText.toStdString()))));
}

TEST(RealLsof, MonitorListsOnlyListenersInsideTheRanges)
{
    const quint16 inside = testsupport::freeLoopbackPort();
    // Draws again until outside is below inside or above inside+150, so it lies outside both
    // tested ranges, the wider of which ends at inside+100.
    quint16 outside = testsupport::freeLoopbackPort();
    while (outside >= inside && outside <= inside + 150)
        outside = testsupport::freeLoopbackPort();
    StartedListener in(inside, on("127.0.0.1"));
    StartedListener out(outside, on("::1"));
    ASSERT_TRUE(in.ready()) << in.error().toStdString();
    ASSERT_TRUE(out.ready()) << out.error().toStdString();

    // The two cases take the two scan paths: a single port is scanned on its own, while 101 ports
    // exceed the 100-port limit that ScanTest shows, so one full listing runs and the monitor must
    // drop the outside listener itself.
    const struct
    {
        const char* what;
        PortRange range;
    } cases[] = {
        {"one run for the one port", {inside, inside}},
        {"one full run for 101 ports", {inside, qint64(inside) + 100}},
    };
    for (const auto& c : cases) {
        // Each case builds its own store, configuration and monitor, so nothing from the earlier
        // case's scan carries over.
        auto store = std::make_shared<MemorySettingsStore>();
        Configuration configuration(store);
        configuration.setMonitoredPortRanges({c.range});
        ProcessMonitor monitor(configuration, ProcessRunner::system());
        bool published = false;
        QObject::connect(&monitor, &ProcessMonitor::processesUpdated, [&] { published = true; });
        // Nothing is read from currentProcesses until processesUpdated has fired, since the
        // waitUntil below is what reports that the scan finished.
        monitor.refresh();
        // The real docker client finds no engine here and contributes nothing.
        ASSERT_TRUE(testsupport::waitUntil([&] { return published; })) << c.what;
        const QList<ProcessInfo> listed = monitor.currentProcesses();
        EXPECT_THAT(
            monitortest::summaries(withPid(listed, in.pid())),
            ElementsAre(testing::StartsWith(
                QStringLiteral("%1 %2 %3 TCP").arg(listenerName).arg(in.pid()).arg(inside).toStdString())))
            << c.what;
        // The IPv6 listener on the outside port must be missing from the list, whichever scan path
        // ran.
        EXPECT_THAT(withPid(listed, out.pid()), IsEmpty()) << c.what;
        // Lets every dispatch worker finish before this case's monitor and configuration are
        // destroyed at the end of the loop body.
        EXPECT_TRUE(dispatch::waitForWorkers(30s));
    }
}

TEST(RealKill, TermThenPsThenKillOnlyForAProcessThatStays)
{
    const struct
    {
        const char* what;
        bool ignoreTerm;
        // The status waitForExit must report: 128 plus the number of the signal that ended the
        // child, so it tells whether TERM or KILL did it.
        int exitStatus;
        // The tool and flags of each run, in order, with the trailing pid already removed.
        QList<QStringList> tools;
    } cases[] = {
        {"exits on TERM: no KILL", false, 128 + SIGTERM, {{"/bin/kill", "-TERM"}, {"/bin/ps", "-p"}}},
        {"ignores TERM: KILL after the pause",
         true,
         128 + SIGKILL,
         {{"/bin/kill", "-TERM"}, {"/bin/ps", "-p"}, {"/bin/kill", "-KILL"}}},
    };
    for (const auto& c : cases) {
        StartedListener listener(testsupport::freeLoopbackPort(), on("127.0.0.1", c.ignoreTerm));
        ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
        RunningChild* child = listener.child();
        // Reap the listener the moment it ends, as its parent would, so ps does not find a zombie.
        std::future<int> exited = std::async(std::launch::async, [child] { return child->waitForExit(); });

        RecordingRunner runner(ProcessRunner::system());
        // 2000ms is the pause before the ps check; a listener that ignores TERM is still alive
        // after it, so ps finds it and KILL follows.
        const StepResult result = killPid(runner, listener.pid(), 2000ms);
        EXPECT_TRUE(result.ok) << c.what << ": " << result.error.toStdString();

        QList<QStringList> tools;
        // Every recorded command line ends in the pid; takeLast checks and strips it so only the
        // tool and its flags are left to compare.
        for (QStringList line : runner.commandLines()) {
            EXPECT_EQ(line.takeLast(), QString::number(listener.pid())) << c.what;
            tools.append(line);
        }
        EXPECT_EQ(tools, c.tools) << c.what;
        // The reaping thread must finish within 30 s, and its value tells which signal ended the
        // listener.
        ASSERT_EQ(exited.wait_for(30s), std::future_status::ready) << c.what;
        EXPECT_EQ(exited.get(), c.exitStatus) << c.what;
    }
}

TEST(FakeDocker, ScanAndStopThroughARealChild)
{
    // A fake client of our own, first on the search path, since no Docker engine runs here.
    QTemporaryDir state;
    // The fake client reads its docker ps answer from ps.txt in the state directory; the table
    // copied here is the same fixture ScanTest uses.
    ASSERT_TRUE(state.isValid());
    QFile::copy(QDir::cleanPath(qEnvironmentVariable("TARNWICK_TEST_DATA") +
                                QStringLiteral("/../monitor/data/docker-ps-table.txt")),
                state.filePath(QStringLiteral("ps.txt")));
    QFile running(state.filePath(QStringLiteral("running")));
    ASSERT_TRUE(running.open(QIODevice::WriteOnly));
    // Only web is written as running, which is why stopping web succeeds below and stopping db is
    // refused.
    running.write("web\n");
    running.close();
    // Points the fake client at this test's temporary state directory.
    testsupport::ScopedEnvironmentVariable stateDir("FAKE_DOCKER_DIR", state.path().toLocal8Bit());
    // The fake's directory plus a trailing colon is given as the path prefix, so both the scan and
    // the stops find the fake docker before any other.
    const QString prefix = QDir::cleanPath(qEnvironmentVariable("TARNWICK_TEST_DATA") +
                                           QStringLiteral("/../support/fake-docker")) +
                           u':';

    // The fake answers only the exact format text, so this also checks it arrives verbatim.
    const QList<ProcessInfo> found = scanDockerContainers(ProcessRunner::system(), prefix);
    // One container with two published ports gives two records that share its id; every container
    // record carries pid 0.
    EXPECT_THAT(monitortest::summaries(found), ElementsAre("docker web 0 3000 TCP | Docker: abc123def456",
                                                           "docker db 0 8080 TCP | Docker: fff999aaa000",
                                                           "docker db 0 15432 TCP | Docker: fff999aaa000"));

    const StepResult stopped = stopDockerContainer(ProcessRunner::system(), found[0], prefix);
    EXPECT_TRUE(stopped.ok) << stopped.error.toStdString();
    // found[1] is db's first record; stopping goes by container name, so either of db's records
    // would give the same call.
    const StepResult refused = stopDockerContainer(ProcessRunner::system(), found[1], prefix);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("Failed to stop Docker container: db"));

    // The fake writes each argument on its own line and ends each call with --, so the file ends
    // in a newline and split leaves an empty last element.
    QFile calls(state.filePath(QStringLiteral("calls")));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(calls.readAll()).split(u'\n'),
              QStringList({"ps", "--format", R"(table {{.ID}}\t{{.Names}}\t{{.Ports}})", "--", "stop", "web",
                           "--", "stop", "db", "--", ""}));
}
