// SPDX-License-Identifier: MIT
// Reading the listening-socket listing, and what detection does with the ports it finds.
// The listing here is canned (recorded from lsof) so the outcome does not depend on which
// other programs listen on this machine; ProjectLauncherTest runs detection against real
// lsof and a real server.
#include "projects/PortDetection.h"

#include "ProjectTestSupport.h"
#include "config/Configuration.h"
#include "monitor/LsofScanner.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "projects/ServerProcesses.h"
#include "support/FakeProcessTable.h"
#include "support/MemorySettingsStore.h"
#include "support/RecordingLogSink.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

using testsupport::waitUntil;

// Printer that gtest picks up for DetectedListener, so a failed comparison of listener lists shows
// each entry as {pid, port}.
void PrintTo(const DetectedListener& listener, std::ostream* os)
{
    *os << "{pid " << listener.pid << ", port " << listener.port << "}";
}

// Prints a range as lower...upper, e.g. 3000...3999, the notation the FlowCase comments use.
void PrintTo(const PortRange& range, std::ostream* os)
{
    *os << range.lowerBound << "..." << range.upperBound;
}

namespace {

// The lsof column header. Cases prepend it to check that it never comes back as a listener.
constexpr auto kHeader = "COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";

// One canned lsof output and the listeners the parser must return, in order.
struct ParseCase
{
    // Also becomes the gtest case name through the generator below, so it must stay letters,
    // digits and underscores.
    const char* name;
    QByteArray output;
    QList<DetectedListener> expected;
};

// Prints only the name, so a failure report does not dump the raw output bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseDetectedListeners : public ::testing::TestWithParam<ParseCase>
{};

// The whole list is compared, so order and duplicates matter: the IPv4 and IPv6 sockets of one pid
// give two equal entries.
TEST_P(ParseDetectedListeners, ReadsListing)
{
    EXPECT_EQ(parseDetectedListeners(GetParam().output), GetParam().expected);
}

// Taken together, the cases pin these rules. The command (first field, lower-cased) must contain
// one of the server fragments. The socket name is the ninth field, and the port is what follows
// its last colon: "[::1]:3000" gives 3000. Lines with fewer than nine fields, a "*" port or no
// colon are dropped. A pid that does not parse is kept as 0. Output that is not valid UTF-8 yields
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDetectedListeners,
    ::testing::Values(
        // The header has nine fields, but "command" contains no fragment.
        ParseCase{"HeaderOnly", kHeader, {}},
        ParseCase{"StateColumnIsATenthField",
                  QByteArray(kHeader) + "node    4242 dev   23u  IPv4 0x1234      0t0  TCP *:3000 (LISTEN)\n",
                  {{4242, 3000}}},
        ParseCase{"IPv4AndIPv6OfOneServer",
                  "node 4242 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n"
                  "node 4242 dev 24u IPv6 0x2 0t0 TCP [::1]:3000 (LISTEN)\n",
                  {{4242, 3000}, {4242, 3000}}},
        ParseCase{"NameComparedLowerCased",
                  "Node 7 dev 23u IPv4 0x1 0t0 TCP 127.0.0.1:5173 (LISTEN)\n",
                  {{7, 5173}}},
        ParseCase{"EveryFragmentCounts",
                  "npm 1 u 3u IPv4 0x1 0t0 TCP *:4001\nyarn 2 u 3u IPv4 0x1 0t0 TCP *:4002\n"
                  "pnpm 3 u 3u IPv4 0x1 0t0 TCP *:4003\nbun 4 u 3u IPv4 0x1 0t0 TCP *:4004\n"
                  "next-serv 5 u 3u IPv4 0x1 0t0 TCP *:4005\nvite 6 u 3u IPv4 0x1 0t0 TCP *:4006\n"
                  "webpack 7 u 3u IPv4 0x1 0t0 TCP *:4007\n",
                  {{1, 4001}, {2, 4002}, {3, 4003}, {4, 4004}, {5, 4005}, {6, 4006}, {7, 4007}}},
        ParseCase{"OtherProgramsSkipped",
                  "postgres 9 u 3u IPv4 0x1 0t0 TCP *:5432 (LISTEN)\n"
                  "python3 10 u 3u IPv4 0x1 0t0 TCP *:8000 (LISTEN)\n",
                  {}},
        ParseCase{"WildcardPortSkipped", "node 4242 dev 23u IPv4 0x1 0t0 TCP *:* (LISTEN)\n", {}},
        ParseCase{
            "SocketNameWithoutColonSkipped", "node 4242 dev 23u IPv4 0x1 0t0 TCP somewhere (LISTEN)\n", {}},
        ParseCase{"ShortLineSkipped", "node 4242 dev 23u IPv4 0x1 0t0 *:3000\n", {}},
        ParseCase{"PidThatIsNotANumberKeptAsZero", "node 42x dev 23u IPv4 0x1 0t0 TCP *:3000\n", {{0, 3000}}},
        // Each of CR and LF ends a line; the empty line between them is skipped.
        ParseCase{"CarriageReturnLineFeed",
                  "node 1 u 3u IPv4 0x1 0t0 TCP *:3001 (LISTEN)\r\nnode 2 u 3u IPv4 0x1 0t0 TCP *:3002\r\n",
                  {{1, 3001}, {2, 3002}}},
        ParseCase{"InvalidUtf8GivesNothing", "node 1 u 3u IPv4 0x1 0t0 TCP *:3001 \xff\xfe\n", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// For a responder on a worker: blocks until the test lets the run end (at most 30 s).
void waitForRelease(const std::atomic<bool>& release)
{
    // 3000 rounds of 10 ms cap the wait at 30 s. A test that fails before setting release still
    // lets the worker finish, so TearDown's wait for workers can return.
    for (int waited = 0; !release.load() && waited < 3000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The in-memory store backs the configuration. The runner records each ProcessSpec it is handed
// and answers through its responder, and the logger writes to a recording sink.
class DetectionTest : public ::testing::Test
{
protected:
    // Detection works on background workers, so every one must be done before the configuration,
    // runner and log below are destroyed.
    void TearDown() override { EXPECT_TRUE(dispatch::waitForWorkers(std::chrono::seconds(30))); }

    void givenListing(const QByteArray& output)
    {
        // The output is captured by value: each run, whatever its spec, exits with status 0 and
        // prints this copy.
        runner.setResponder([output](const ProcessSpec&) { return RecordingRunner::exited(0, output); });
    }

    // Runs one detection under the name rule and waits for its end.
    void detect(const QUuid& id)
    {
        bool finished = false;
        // nullptr means there is no launch to compare with, so any listener whose command matches
        // a server name counts.
        detectProjectPort(configuration, runner, logger, id, nullptr, [&] { finished = true; });
        // A failed ASSERT here returns from detect only, not from the calling test.
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    }

    // Held by shared_ptr because the Configuration keeps the store it is built from.
    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Configuration configuration{store};
    RecordingRunner runner;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    Logger logger{log};
};

// The arguments themselves are the monitor's to choose (and its scan tests pin them);
// detection lists every listener with that same command.
TEST_F(DetectionTest, ListsEveryListenerWithTheMonitorsLsofCommand)
{
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    // An empty listing: this test only looks at the command that was run.
    givenListing({});

    detect(id);

    // One detection runs lsof exactly once.
    ASSERT_EQ(runner.runs().size(), 1);
    const ProcessSpec plan = runner.runs().at(0);
    QString error;
    // Builds the monitor's lsof command with the same runner and the recorded deadline, so the two
    // command lines can be compared word for word. On failure, error holds the reason.
    const std::optional<ProcessSpec> monitors = lsofCommand(runner, {}, plan.deadline, &error);
    ASSERT_TRUE(monitors.has_value()) << qPrintable(error);
    EXPECT_EQ(RecordingRunner::commandLine(plan), RecordingRunner::commandLine(*monitors));
    EXPECT_EQ(plan.pathPrefix, monitors->pathPrefix);
    // Detection needs no working directory, and it captures both streams so the listing and any
    // error text can be read.
    EXPECT_TRUE(plan.workingDirectory.isEmpty());
    EXPECT_TRUE(plan.captureOutput);
    EXPECT_TRUE(plan.captureError);
}

// One listing, and the ranges and project state that a single detection must leave behind.
struct FlowCase
{
    const char* name;
    QByteArray listing;
    QList<PortRange> rangesAfter; // starting from the single range 3000...3999
    // nullopt means the project ends up with no port and, per the check below, not running.
    std::optional<qint64> portAfter;
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectionFlow : public DetectionTest, public ::testing::WithParamInterface<FlowCase>
{};

TEST_P(DetectionFlow, RecordsPortAndCoversIt)
{
    configuration.setMonitoredPortRanges({{3000, 3999}});
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    givenListing(GetParam().listing);

    detect(id);

    EXPECT_EQ(configuration.monitoredPortRanges(), GetParam().rangesAfter);
    const ProjectConfig project = configuration.projects().at(0);
    EXPECT_EQ(project.port, GetParam().portAfter);
    // A project counts as running exactly when a port was recorded for it.
    EXPECT_EQ(project.isRunning, GetParam().portAfter.has_value());
}

// Traces: in PortInsideARange the IPv4 and IPv6 entries both name 3000, which already lies in
// 3000...3999, so no range is added. In SeveralServersLastOneWins, 3001 is covered, while 5173 and
// 9229 each get a one-port range, appended in listing order. The port recorded is 9229, the last
// listener seen.
INSTANTIATE_TEST_SUITE_P(Cases, DetectionFlow,
                         ::testing::Values(FlowCase{"PortInsideARange",
                                                    "node 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n"
                                                    "node 1 u 4u IPv6 0x1 0t0 TCP [::1]:3000 (LISTEN)\n",
                                                    {{3000, 3999}},
                                                    3000},
                                           FlowCase{"PortOutsideEveryRangeGetsItsOwn",
                                                    "node 1 u 3u IPv4 0x1 0t0 TCP *:8080 (LISTEN)\n"
                                                    "node 1 u 4u IPv6 0x1 0t0 TCP [::1]:8080 (LISTEN)\n",
                                                    {{3000, 3999}, {8080, 8080}},
                                                    8080},
                                           // Without a server of ours to compare with, every matching
                                           // listener counts and the last one names the port.
                                           FlowCase{"SeveralServersLastOneWins",
                                                    "vite 1 u 3u IPv4 0x1 0t0 TCP *:5173 (LISTEN)\n"
                                                    "node 2 u 3u IPv4 0x1 0t0 TCP *:3001 (LISTEN)\n"
                                                    "node 3 u 3u IPv4 0x1 0t0 TCP *:9229 (LISTEN)\n",
                                                    {{3000, 3999}, {5173, 5173}, {9229, 9229}},
                                                    9229},
                                           FlowCase{"NothingMatches",
                                                    "sshd 1 root 3u IPv4 0x1 0t0 TCP *:22 (LISTEN)\n",
                                                    {{3000, 3999}},
                                                    std::nullopt}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DetectionTest, AFailedListingIsOneWarningAndChangesNothing)
{
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    const QList<PortRange> rangesBefore = configuration.monitoredPortRanges();
    const QList<ProjectConfig> projectsBefore = configuration.projects();
    // One launch failure and one stopped (timed-out) run. Each must log a warning ending in
    // "Failed to detect project port: " followed by the result's own message.
    const QList<std::pair<ProcessResult, QString>> cases{
        {RecordingRunner::launchFailure("No such file"), "Failed to detect project port: No such file"},
        {RecordingRunner::stopped("lsof did not answer within 20 s"),
         "Failed to detect project port: lsof did not answer within 20 s"},
    };
    for (const auto& [result, line] : cases) {
        // The init-capture copies the binding, because before C++20 a structured binding cannot be
        // captured by name.
        runner.setResponder([result = result](const ProcessSpec&) { return result; });
        ::testing::internal::CaptureStdout();
        detect(id);
        // A diagnostic: it goes to the log (standard error without a journal), not to the output.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // Checked first so that last() is never called on an empty list.
        ASSERT_FALSE(log->records(LogLevel::warning).isEmpty());
        EXPECT_TRUE(log->records(LogLevel::warning).last().endsWith(line))
            << log->records(LogLevel::warning).last().toStdString();
        EXPECT_EQ(configuration.monitoredPortRanges(), rangesBefore);
        EXPECT_EQ(configuration.projects(), projectsBefore);
    }
    // Exactly one warning per failure, none for anything else.
    EXPECT_EQ(log->records(LogLevel::warning).size(), 2);
}

// lsof may hang until its deadline: the main thread goes on meanwhile.
TEST_F(DetectionTest, TheListingNeverRunsOnTheMainThread)
{
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    std::atomic<bool> release = false;
    // Starts true, so the check below passes only if the responder saw a thread other than the
    // main one.
    std::atomic<bool> onMainThread = true;
    const std::thread::id mainThread = std::this_thread::get_id();
    runner.setResponder([&](const ProcessSpec&) {
        onMainThread = std::this_thread::get_id() == mainThread;
        waitForRelease(release);
        return RecordingRunner::exited(0, "node 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n");
    });
    bool finished = false;

    detectProjectPort(configuration, runner, logger, id, nullptr, [&] { finished = true; });

    // The worker has reached lsof. Because the responder is still blocked, the completion callback
    // must not have run yet.
    ASSERT_TRUE(waitUntil([&] { return runner.runs().size() == 1; }));
    EXPECT_FALSE(onMainThread.load());
    EXPECT_FALSE(finished);
    // Releasing lets the responder return a node listener on 3000, which detection then records
    // for the project.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(projectWithId(configuration, id)->port, 3000);
}

TEST_F(DetectionTest, ProjectGoneBeforeDetectionRunsNothingAndTouchesNobody)
{
    const QUuid added = appendProject(configuration, QStringLiteral("added"), QStringLiteral("/tmp/a"));
    appendProject(configuration, QStringLiteral("other"), QStringLiteral("/tmp/b"));
    givenListing("node 1 u 3u IPv4 0x1 0t0 TCP *:8080 (LISTEN)\n");
    // Detection is given an id, not a position, so it must not fall on the project now at index 0.
    configuration.removeProject(0); // "other" now sits where "added" was scheduled
    const QList<ProjectConfig> projectsBefore = configuration.projects();

    detect(added);

    // No lsof run at all: the missing project is noticed before the scan starts.
    EXPECT_TRUE(runner.runs().isEmpty());
    EXPECT_EQ(configuration.projects(), projectsBefore);
}

TEST_F(DetectionTest, ProjectThatMovedIsStillFound)
{
    appendProject(configuration, QStringLiteral("first"), QStringLiteral("/tmp/a"));
    const QUuid added = appendProject(configuration, QStringLiteral("added"), QStringLiteral("/tmp/b"));
    givenListing("node 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n");
    // "added" moves from index 1 to 0, yet lookup by id still reaches it.
    configuration.removeProject(0);

    detect(added);

    EXPECT_EQ(projectWithId(configuration, added)->port, 3000);
}

TEST_F(DetectionTest, ProjectRemovedDuringTheScanStillGetsItsPortCovered)
{
    configuration.setMonitoredPortRanges({{3000, 3999}});
    const QUuid added = appendProject(configuration, QStringLiteral("added"), QStringLiteral("/tmp/a"));
    appendProject(configuration, QStringLiteral("other"), QStringLiteral("/tmp/b"));
    std::atomic<bool> release = false;
    runner.setResponder([&](const ProcessSpec&) {
        waitForRelease(release);
        return RecordingRunner::exited(0, "node 1 u 3u IPv4 0x1 0t0 TCP *:8080 (LISTEN)\n");
    });
    bool finished = false;

    detectProjectPort(configuration, runner, logger, added, nullptr, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return runner.runs().size() == 1; }));
    // The removal happens while the scan is blocked, after detection has already started for
    // "added".
    configuration.removeProject(0); // "other" now sits where "added" was scheduled
    release = true;
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    // 8080 lies outside 3000...3999, so it still gains its own range even though its project is
    // gone.
    EXPECT_EQ(configuration.monitoredPortRanges(), QList<PortRange>({{3000, 3999}, {8080, 8080}}));
    ASSERT_EQ(configuration.projects().size(), 1);
    // The remaining project, "other", is not given the port and stays stopped.
    EXPECT_FALSE(configuration.projects().at(0).isRunning);
    EXPECT_FALSE(configuration.projects().at(0).port.has_value());
}

// Once this run has tried to launch the project, only the processes of that launch count.
// The table here is made up: pid 100 leads the server's group, 101 is its child; 900 is
// another program named node.
class DetectionForALaunchedServer : public DetectionTest
{
protected:
    // Stands for this program's own pid in the made-up table, and is handed to ServerProcesses as
    // such.
    static constexpr qint64 kUs = 50;

    DetectionForALaunchedServer()
    {
        table.add(kUs, {1, QStringLiteral("tarnwick-tray")});
        FakeProcessTable::Process leader(2, QStringLiteral("npm"));
        leader.parent = kUs;
        table.add(100, leader);
        FakeProcessTable::Process node(3, QStringLiteral("node"));
        node.parent = 100;
        node.group = 100;
        table.add(101, node);
        table.add(900, {4, QStringLiteral("node")});
        // The pid 101 listener belongs to the launched group, while 900 only shares the name.
        // Under the name rule both would count.
        givenListing("node 101 u 3u IPv4 0x1 0t0 TCP 127.0.0.1:5173 (LISTEN)\n"
                     "node 900 u 3u IPv4 0x1 0t0 TCP 127.0.0.1:4621 (LISTEN)\n");
    }

    FakeProcessTable table;
    // ServerProcesses reads the fake table and treats kUs as the program's own pid.
    std::shared_ptr<ServerProcesses> server = std::make_shared<ServerProcesses>(table, kUs);
};

TEST_F(DetectionForALaunchedServer, OnlyTheServersOwnListenersCount)
{
    // Registers 100 as the leader of a launch, making its descendants the only processes that
    // count.
    server->addLaunch(100);

    const PortScan scan = scanProjectPorts(runner, portDetectionSpec(runner, nullptr), {}, server.get());

    EXPECT_FALSE(scan.error.has_value());
    // 900 is dropped even though its command is node, because it is not part of the launch.
    EXPECT_EQ(scan.listeners, QList<DetectedListener>({{101, 5173}}));
}

// A launch that failed, or whose server has ended: nothing is listed, nothing is taken.
TEST_F(DetectionForALaunchedServer, NothingRunningFindsNothing)
{
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    const QList<ProjectConfig> before = configuration.projects();
    // First round: the server has no launch at all. Second round: there is a launch, but both of
    // its processes have ended.
    for (const bool launched : {false, true}) {
        if (launched) {
            server->addLaunch(100);
            // Ending both the leader and its child leaves no live process of the launch.
            table.end(100);
            table.end(101);
        }
        bool finished = false;

        detectProjectPort(configuration, runner, logger, id, server, [&] { finished = true; });

        ASSERT_TRUE(waitUntil([&] { return finished; }));
        // The runner's list is cumulative, so lsof ran in neither round: with no live process of a
        // launch there is nothing to scan.
        EXPECT_TRUE(runner.runs().isEmpty());
        // The project list is the same as before detection, with no port recorded and nothing
        // marked running.
        EXPECT_EQ(configuration.projects(), before);
    }
}

} // namespace
